#include "cli/search_command.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/search_report.h"
#include "dispatch/any_search.h"
#include "dispatch/search_report.h"
#include "dispatch/search_dispatch.h"
#include "lookups/lookup_support.h"
#include "lookups/platform_table.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"

namespace ambertide {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitNothing = 1;
using Json = nlohmann::ordered_json;

// The labels of the five boxes the window fills.
constexpr const char* kFieldLabels[] = {"页面", "下载链接", "标题", "歌手",
                                        "封面"};

void PrintBlock(std::ostream& out, const SongInfo& song, bool terminal) {
  const std::string* values[] = {&song.pageUrl, &song.audioUrl, &song.title,
                                 &song.singer, &song.coverUrl};
  for (int f = 0; f < 5; ++f)
    out << kFieldLabels[f] << ": "
        << (terminal ? TerminalText(*values[f]) : *values[f]) << "\n";
}

// The hits a listing prints: the lookup's own, else the one shown.
std::vector<Hit> ListedHits(const SearchOutcome& outcome,
                            const SearchReport& shown, int count) {
  std::vector<Hit> hits;
  for (const Hit& hit : outcome.hits) {
    if (static_cast<int>(hits.size()) >= count) break;
    if (IsHit(hit.song)) hits.push_back(hit);
  }
  if (hits.empty() && outcome.found) {
    Hit hit;
    hit.song = shown.song();
    hits.push_back(std::move(hit));
  }
  return hits;
}

// One item of a listing's JSON: the hit's fields, its rank, and the hit's
// note as the reason.
Json ListedItemJson(int platform, const Hit& hit, size_t rank) {
  Json item = SongJson(platform, hit.song, "");
  item["rank"] = rank;
  item["status"] = LookupStatusName(LookupStatus::kHit);
  item["reason"] = hit.note;
  return item;
}

}  // namespace

int PerformSearch(const SearchRequest& request, std::ostream& out,
                  std::ostream& err) {
  const int platform = request.platform;
  const std::string& keyword = request.keyword;
  const std::optional<int>& mode = request.mode;
  const bool as_json = request.asJson;
  auto plain = [&request](const std::string& text) {
    return request.outIsTerminal ? TerminalText(text) : text;
  };
  const PlatformEntry& entry = *FindPlatform(platform);
  if (entry.closed) {
    err << "ambertide-cli: " << entry.label << " has closed; it has nothing to "
        << "search any more\n";
  }
  // Static: an any search's lower platforms may still report after this
  // returns.
  static std::mutex err_lock;
  LookupOptions options;
  options.listCount = request.listCount;
  options.quality = request.quality;
  if (request.verbose) options.onRequest = VerbosePrinter(err, err_lock);
  auto failed = [&](LookupStatus status, const std::string& reason,
                    const std::string& host) {
    err << "ambertide-cli: " << FailureLine(entry, status, reason, host)
        << "\n";
    return kExitUnavailable;
  };

  if (request.any && request.listCount > 0) {
    // A listing of several platforms: each one's first hits, in order.
    std::vector<int> order = AnyPlatformOrder();
    std::vector<SearchReport> reports(order.size());
    RunBounded(
        order.size(),
        [&](size_t n) {
          reports[n] = RunSearchReport(order[n], keyword, options);
        },
        order.size());
    Json list = Json::array();
    size_t blocks = 0;
    for (size_t p = 0; p < order.size(); ++p) {
      const std::vector<Hit>& hits = reports[p].lookup.hits;
      size_t rank = 0;
      for (const Hit& hit : hits) {
        if (!IsHit(hit.song)) continue;
        if (++rank > static_cast<size_t>(request.listCount)) break;
        if (as_json) {
          list.push_back(ListedItemJson(order[p], hit, rank));
        } else {
          if (blocks++ > 0) out << "\n";
          out << "#" << rank << " " << FindPlatform(order[p])->label << "\n";
          PrintBlock(out, hit.song, request.outIsTerminal);
        }
      }
    }
    if (as_json) out << JsonText(list) << "\n";
    if (list.empty() && blocks == 0) {
      err << EmptyResultMessage() << "\n";
      return kExitNothing;
    }
    return kExitOk;
  }

  if (request.any) {
    SearchReport report = RunAnySearch(keyword, options);
    const PlatformEntry* winner = FindPlatform(report.platform);
    if (as_json) out << JsonText(SearchJson(report)) << "\n";
    if (!report.found) {
      if (winner != nullptr && IsFailure(report.lookup.status)) {
        err << "ambertide-cli: "
            << FailureLine(*winner, report.lookup.status, report.lookup.reason,
                           report.lookup.reasonHost)
            << "\n";
        return kExitUnavailable;
      }
      err << EmptyResultMessage() << "\n";
      return kExitNothing;
    }
    if (as_json) return kExitOk;
    out << "平台: " << winner->label << "\n";
    PrintBlock(out, report.song(), request.outIsTerminal);
    return kExitOk;
  }

  if (mode) {
    SetOutputMode(*mode);
    LookupOutcome lookup = RunPlatformLookupReport(platform, keyword, options);
    out << plain(lookup.text) << "\n";
    bool empty = lookup.text.empty() || lookup.text == EmptyResultMessage() ||
                 (*mode == 4 && platform != kLyricsPlatform &&
                  !IsShownResult(SplitResultText(lookup.text),
                                 platform == kVideoPlatform));
    if (empty && IsFailure(lookup.status)) {
      return failed(lookup.status, lookup.reason, lookup.reasonHost);
    }
    return empty ? kExitNothing : kExitOk;
  }

  SearchOutcome outcome = RunSearch(platform, keyword, options);
  SearchReport shown = ReportOf(outcome, platform);
  auto probe = [&](const std::string& url) {
    return ProbeMedia(url, options.onRequest);
  };

  if (request.listCount > 0) {
    std::vector<Hit> hits = ListedHits(outcome, shown, request.listCount);
    std::vector<MediaProbe> probes(hits.size());
    if (request.probe) {
      RunBounded(hits.size(),
                 [&](size_t n) { probes[n] = probe(hits[n].song.audioUrl); });
    }
    Json list = Json::array();
    for (size_t n = 0; n < hits.size(); ++n) {
      if (request.probe && !probes[n].ok) {
        err << "ambertide-cli: " << n + 1 << ": the media address does not "
            << "answer as a media file (" << probes[n].detail << ")\n";
      }
      if (as_json) {
        Json item = ListedItemJson(platform, hits[n], n + 1);
        if (request.probe) item["audio_ok"] = probes[n].ok;
        list.push_back(std::move(item));
      } else {
        if (n > 0) out << "\n";
        out << "#" << n + 1 << "\n";
        PrintBlock(out, hits[n].song, request.outIsTerminal);
      }
    }
    if (as_json) out << JsonText(list) << "\n";
    if (!hits.empty()) return kExitOk;
  }

  if (!outcome.found) {
    if (as_json && request.listCount == 0) {
      Json report = SongJson(platform, SongInfo(), "");
      report["status"] = LookupStatusName(outcome.status);
      report["reason"] = outcome.reason;
      out << JsonText(report) << "\n";
    }
    if (IsFailure(outcome.status)) {
      return failed(outcome.status, outcome.reason, outcome.reasonHost);
    }
    err << EmptyResultMessage() << "\n";
    return kExitNothing;
  }
  // Why a hit's media address is empty (a paid song, say).
  if (!as_json && !outcome.reason.empty()) err << outcome.reason << "\n";
  MediaProbe media;
  if (request.probe && platform != kLyricsPlatform) {
    media = probe(shown.fields[1]);
    if (!media.ok) {
      err << "ambertide-cli: the media address does not answer as a media "
          << "file (" << media.detail << ")\n";
    }
  }
  if (as_json) {
    Json report = SongJson(platform, shown.song(), shown.lyrics);
    report["status"] = LookupStatusName(outcome.status);
    report["reason"] = outcome.reason;
    if (request.probe && platform != kLyricsPlatform) {
      report["audio_ok"] = media.ok;
    }
    out << JsonText(report) << "\n";
    return kExitOk;
  }
  if (platform == kLyricsPlatform) {
    if (!shown.lyrics.empty()) out << "歌词:\n" << plain(shown.lyrics) << "\n";
    if (shown.noticed) err << EmptyResultMessage() << "\n";
    for (int f : {0, 2, 3, 4}) {
      if (!shown.fields[f].empty())
        out << kFieldLabels[f] << ": " << plain(shown.fields[f]) << "\n";
    }
    return kExitOk;
  }
  PrintBlock(out, shown.song(), request.outIsTerminal);
  return kExitOk;
}

}  // namespace ambertide
