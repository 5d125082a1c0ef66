/*
 * Looks up one keyword on each chosen platform, with a thread per platform, and reports how each
 * lookup ended. RunCheckCommand parses the options, gives each platform its own CheckRow, and lets
 * the threads fill the rows in parallel. After all threads are joined it works out the exit status
 * and builds the JSON report; the output is either that report or PrintTable's table. HitTitle and
 * ShownReason word the cells for both forms, so the two agree.
 */
#include "cli/check_command.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/cli.h"
#include "cli/search_report.h"
#include "config/settings.h"
#include "dispatch/search_report.h"
#include "lookups/platform_table.h"
#include "text/text.h"

namespace ambertide {
namespace {

using Json = nlohmann::ordered_json;

// One platform's run. The media result means something only when probed is true; a row that was
// not probed shows "-" in the table and has no audio fields in the JSON.
struct CheckRow {
  const PlatformEntry* entry = nullptr;
  std::string keyword;
  LookupOutcome outcome;
  long long milliseconds = 0;
  bool probed = false;
  MediaProbe media;
};

// Terminal columns of a UTF-8 text: CJK and full-width characters take two.
size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence. Only three-byte sequences are decoded, since
    // one and two bytes count as one column and four bytes as two, whatever the character.
    size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    unsigned cp = c;
    if (length == 3 && i + 2 < text.size()) {
      cp = ((c & 0x0Fu) << 12) |
           ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    }
    // For "ab音" the sum is 1 + 1 + 2 = 4 columns. A three-byte character below U+1100, such as
    // Thai, takes one, and so does a sequence cut off at the end, because cp then still holds just
    // the lead byte.
    width += (length == 3 && cp >= 0x1100) || length == 4 ? 2 : 1;
    i += length;
  }
  return width;
}

// Pads by terminal columns, not bytes, and never shortens. The comparison comes first because
// width - shown is unsigned and would wrap for a text wider than the column.
std::string Padded(const std::string& text, size_t width) {
  size_t shown = DisplayWidth(text);
  return text + std::string(shown < width ? width - shown : 0, ' ');
}

// The hit's title; for the lyrics, how many lines they have.
std::string HitTitle(const CheckRow& row) {
  if (row.outcome.hits.empty()) return std::string();
  const Hit& hit = row.outcome.hits.front();
  if (!hit.song.title.empty()) return hit.song.title;
  if (hit.lyrics.empty()) return std::string();
  // Newlines separate the lines, so "a\nb" holds one newline and counts as 2 lines.
  size_t lines = std::count(hit.lyrics.begin(), hit.lyrics.end(), '\n') + 1;
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict on
  // the inlined `"literal" + std::string` form.
  std::string text = "(";
  text += std::to_string(lines);
  text += " lines of lyrics)";
  return text;
}

// A miss names the keyword that was tried, and a failure is prefixed with the host it came from
// when one is known.
std::string ShownReason(const CheckRow& row) {
  if (row.outcome.status == LookupStatus::kHit) return row.outcome.reason;
  if (row.outcome.status == LookupStatus::kNoHit) {
    return "nothing found for " + row.keyword;
  }
  return row.outcome.reasonHost.empty()
             ? row.outcome.reason
             : row.outcome.reasonHost + ": " +
                   ReasonDetail(row.outcome.reason, row.outcome.reasonHost);
}

// Works in two passes, because a column's width is known only after each row's cells have been
// built: first the texts, then the widest cell per column, then the output. The heading is the
// first row, so it counts towards the widths too.
void PrintTable(const std::vector<CheckRow>& rows, bool probe,
                std::ostream& out) {
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> head = {"platform", "class", "ms", "title"};
  if (probe) head.push_back("media");
  head.push_back("reason");
  cells.push_back(head);
  for (const CheckRow& row : rows) {
    std::vector<std::string> line = {
        std::string(row.entry->shortName) + " " + std::string(row.entry->label),
        std::string(LookupStatusName(row.outcome.status)),
        std::to_string(row.milliseconds), HitTitle(row)};
    if (probe) {
      line.push_back(!row.probed    ? "-"
                     : row.media.ok ? "ok"
                                    : "no (" + row.media.detail + ")");
    }
    line.push_back(ShownReason(row));
    cells.push_back(line);
  }
  std::vector<size_t> widths(head.size(), 0);
  for (const auto& line : cells) {
    for (size_t c = 0; c < line.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(line[c]));
    }
  }
  for (const auto& line : cells) {
    std::string text;
    for (size_t c = 0; c < line.size(); ++c) {
      // The last column is not padded. The others get two columns more than their widest cell, so
      // a widest cell of 14 makes a column of 16.
      text += c + 1 == line.size() ? line[c] : Padded(line[c], widths[c] + 2);
    }
    // Without a reason the line would end in the padding of the column before it.
    out << TrimWhitespace(text) << "\n";
  }
}

}  // namespace

// Parses its words from i on, runs the lookups, and writes the report to out once all of them have
// ended. Only the verbose request lines and usage errors go to err.
int RunCheckCommand(const std::vector<std::string>& args, size_t i,
                    std::ostream& out, std::ostream& err) {
  bool as_json = false;
  bool probe = false;
  bool verbose = false;
  std::vector<const PlatformEntry*> chosen;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out << kCheckHelp;
      return 0;
    } else if (arg == "--json") {
      as_json = true;
    } else if (arg == "--probe") {
      probe = true;
    } else if (arg == "-v" || arg == "--verbose") {
      verbose = true;
    } else if (arg == "--platform") {
      if (i + 1 >= args.size())
        return UsageError(err, "--platform needs a value");
      const PlatformEntry* entry = FindPlatformByName(args[++i]);
      if (entry == nullptr) {
        return UsageError(err, "--platform takes 0 to 13 or a platform's name");
      }
      // A platform named twice, say by number and by name, is run once; rows keep the order of
      // first mention.
      if (std::find(chosen.begin(), chosen.end(), entry) == chosen.end()) {
        chosen.push_back(entry);
      }
    } else {
      return UsageError(err, "check takes no " + arg);
    }
  }
  // Without --platform, closed platforms and those without a lookup are left out. One that is
  // named explicitly is run even if closed.
  if (chosen.empty()) {
    for (const PlatformEntry& entry : Platforms()) {
      if (!entry.closed && entry.lookup != nullptr) chosen.push_back(&entry);
    }
  }

  std::mutex err_lock;
  // Sized before the first thread starts and not resized afterwards, since the threads hold
  // references into it. Each thread writes only its own row, so the rows need no lock.
  std::vector<CheckRow> rows(chosen.size());
  std::vector<std::thread> runs;
  for (size_t r = 0; r < chosen.size(); ++r) {
    rows[r].entry = chosen[r];
    rows[r].keyword = Setting("check", chosen[r]->shortName);
    // r is captured by value because the loop changes it while threads run. The other captures are
    // references to locals that outlive the threads, thanks to the joins below.
    runs.emplace_back([&, r] {
      CheckRow& row = rows[r];
      LookupOptions options;
      if (verbose) {
        std::string prefix = "[";
        prefix += row.entry->shortName;
        prefix += "] ";
        // The threads share err, so their printers are handed the same mutex, and the prefix tells
        // their lines apart.
        options.onRequest = VerbosePrinter(err, err_lock, prefix);
      }
      auto start = std::chrono::steady_clock::now();
      row.outcome =
          RunPlatformLookupReport(row.entry->index, row.keyword, options);
      row.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
      // The time is taken before the probe, so ms covers the lookup alone. A hit status is relied
      // on to come with at least one entry in hits.
      if (probe && row.outcome.status == LookupStatus::kHit &&
          row.entry->index != kLyricsPlatform) {
        row.probed = true;
        row.media = ProbeMedia(row.outcome.hits.front().song.audioUrl,
                               options.onRequest);
      }
    });
  }
  // Nothing may read the rows before this point, and the mutex and options must not go out of
  // scope earlier.
  for (std::thread& run : runs) run.join();

  bool all_well = true;
  Json report = Json::array();
  for (const CheckRow& row : rows) {
    // A closed platform checked by request appears in the report but cannot turn the exit status
    // to 1.
    bool open = !row.entry->closed;
    if (open && (row.outcome.status != LookupStatus::kHit ||
                 (row.probed && !row.media.ok))) {
      all_well = false;
    }
    Json item;
    item["platform"] = row.entry->index;
    item["name"] = row.entry->shortName;
    item["label"] = row.entry->label;
    item["keyword"] = row.keyword;
    item["status"] = LookupStatusName(row.outcome.status);
    item["ms"] = row.milliseconds;
    item["title"] = HitTitle(row);
    item["reason"] = ShownReason(row);
    if (row.probed) {
      item["audio"] = row.outcome.hits.front().song.audioUrl;
      item["audio_ok"] = row.media.ok;
      item["audio_detail"] = row.media.detail;
    }
    report.push_back(std::move(item));
  }
  if (as_json) {
    out << JsonText(report) << "\n";
  } else {
    PrintTable(rows, probe, out);
  }
  return all_well ? 0 : 1;
}

}  // namespace ambertide
