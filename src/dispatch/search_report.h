// One search as the command line's `--json` and the service report it: the
// five fields the window would show, the lyrics, and the lookup's own report.
// The command line and the service build their JSON object here, so both
// answer the same shape.
#ifndef AMBERTIDE_DISPATCH_SEARCH_REPORT_H_
#define AMBERTIDE_DISPATCH_SEARCH_REPORT_H_

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "dispatch/search_dispatch.h"
#include "lookups/platform_table.h"

namespace ambertide {

struct SearchReport {
  int platform = -1;
  bool found = false;    // at least one field or the lyrics were shown
  bool noticed = false;  // the empty-result notice was (also) shown
  // page, audio, title, singer, cover, as the window shows them.
  std::array<std::string, 5> fields;
  std::string lyrics;  // the lyrics platform only
  // The report of the platform's own lookup (for the lyrics platform: the
  // lyrics lookup).
  LookupOutcome lookup;

  const std::string& audio() const { return fields[1]; }
  // The five fields as a song.
  SongInfo song() const;
  // How the search ended: a hit when something was shown, else as its
  // lookup ended.
  LookupStatus status() const {
    return found ? LookupStatus::kHit : lookup.status;
  }
};

// What `outcome` shows of a search of `platform`: its fields, lyrics and
// notice (`lookup` stays empty).
SearchReport ReportOf(const SearchOutcome& outcome, int platform);

// Runs the search of `platform` (0..13) as the window does, with `options`
// passed to the lookups. A platform outside the table finds nothing.
SearchReport RunSearchReport(int platform, std::string_view keyword,
                             const LookupOptions& options = {});

// The `--json` object: platform, page, audio, title, singer, cover (and
// lyrics for the lyrics platform). Commas the result text protects are
// restored.
nlohmann::ordered_json SearchJson(const SearchReport& report);

// The same object for one listed hit of `platform`.
nlohmann::ordered_json HitJson(int platform, const Hit& hit);
// The fields' object for a song (commas restored; "lyrics" for the lyrics
// platform): what SearchJson and HitJson are made of.
nlohmann::ordered_json SongJson(int platform, const SongInfo& song,
                                const std::string& lyrics);

// The JSON text of a value: compact, invalid UTF-8 replaced.
std::string JsonText(const nlohmann::ordered_json& value);

}  // namespace ambertide

#endif  // AMBERTIDE_DISPATCH_SEARCH_REPORT_H_
