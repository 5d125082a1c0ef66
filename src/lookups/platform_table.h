// The fourteen entries of the platform list, bound to their lookups. To add
// a platform: write src/lookups/<platform>.{h,cpp} with one function that
// takes the keyword and returns a result text, and add its row here.
#ifndef AMBERTIDE_LOOKUPS_PLATFORM_TABLE_H_
#define AMBERTIDE_LOOKUPS_PLATFORM_TABLE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lookups/lookup_context.h"

namespace ambertide {

// A platform lookup: takes the keyword as typed, returns the result text and
// leaves its requests and hits in `context`.
using PlatformLookup = std::string (*)(std::string_view keyword,
                                       LookupContext& context);

struct PlatformEntry {
  int index;
  std::string_view label;       // the list label
  std::string_view shortName;   // ASCII name for the command line and service
  std::string_view sourceName;  // passed to BuildResultText; empty: none
  std::string_view cqType;      // the id-based CQ code type; empty: none
  PlatformLookup lookup;        // nullptr: not available yet
  bool closed;                  // the service has shut down for good
};

inline constexpr int kPlatformCount = 14;
inline constexpr int kLyricsPlatform = 9;
inline constexpr int kVideoPlatform = 13;
inline constexpr int kKugouPlatform = 5;

std::span<const PlatformEntry> Platforms();
// The entry at `index`, or nullptr outside 0..13.
const PlatformEntry* FindPlatform(int index);
// The entry named by its number ("1"), short name ("netease", any case) or
// list label ("网易音乐"); nullptr when none is.
const PlatformEntry* FindPlatformByName(std::string_view name);

// Runs the lookup of platform `index`. A platform without a lookup, or an
// index outside the table, gives EmptyResultMessage().
std::string RunPlatformLookup(int index, std::string_view keyword);

// One lookup run and what it left beside its text.
struct LookupOutcome {
  std::string text;  // what RunPlatformLookup returns
  LookupStatus status = LookupStatus::kNoHit;
  std::string reason;      // one line; "" for a plain hit or no hit
  std::string reasonHost;  // the host the reason is about
  std::vector<Hit> hits;
  std::vector<RequestRecord> requests;
};

// RunPlatformLookup with its report.
LookupOutcome RunPlatformLookupReport(int index, std::string_view keyword,
                                      const LookupOptions& options = {});

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_PLATFORM_TABLE_H_
