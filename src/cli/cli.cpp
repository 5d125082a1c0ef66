#include "cli/cli.h"

#include <charconv>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/check_command.h"
#include "cli/search_report.h"
#include "dispatch/search_dispatch.h"
#include "dispatch/startup.h"
#include "lookups/lookup_support.h"
#include "lookups/platform_table.h"
#include "lookups/qq_music.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/text.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitNothing = 1;
constexpr int kExitUsage = 2;
constexpr int kMaxListCount = 30;

constexpr char kUsage[] =
    "Usage: ambertide-cli [--config FILE] COMMAND [OPTIONS] ARGUMENT\n"
    "\n"
    "Finds a song on a Chinese music platform and prints its links.\n"
    "\n"
    "Commands:\n"
    "  search [options] KEYWORD   the first hit on a platform\n"
    "      --platform N      0 to 13 (default 0, QQ音乐); see below\n"
    "      --mode M          print the lookup's answer in output mode M:\n"
    "                        4 the field list, 2 a CQ code, 1/3/5 the XML "
    "card\n"
    "      --gateway G       QQ Music interface: auto, classic or musicu\n"
    "                        (default: the [qq] gateway setting, else auto)\n"
    "      --json            one JSON object: platform, page, audio, title,\n"
    "                        singer, cover\n"
    "      --                ends the options (a keyword may start with -)\n"
    "  fetch [options] URL   one HTTP request, printed as a JSON object\n"
    "      --method N        0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS,\n"
    "                        5 DELETE, 6 TRACE, 7 CONNECT\n"
    "      --data TEXT       request body\n"
    "      --cookies TEXT    cookie text \"a=1; b=2\"\n"
    "      --header LINE     extra header line (repeatable)\n"
    "      --no-redirect     do not follow redirects\n"
    "      --user U --password P              Basic server credentials\n"
    "      --proxy HOST:PORT --proxy-user U --proxy-password P\n"
    "      --timeout S       seconds per phase (default 30)\n"
    "      --no-merge        do not merge response cookies into --cookies\n"
    "\n"
    "Global options:\n"
    "  --config FILE   settings file (default: $AMBERTIDE_CONFIG, else\n"
    "                  $XDG_CONFIG_HOME/ambertide/ambertide.ini)\n"
    "  --help          this text\n"
    "  --version       the program's version\n"
    "\n"
    "Exit status: 0 success, 1 nothing found or request failed, 2 usage,\n"
    "3 the platform could not be reached or refused (search); check: 0 when\n"
    "every platform hit, else 1.\n"
    "\n"
    "Platforms:\n";

using Json = nlohmann::ordered_json;

std::string JsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<int> ParseInt(const std::string& text) {
  int value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

int UsageError(std::ostream& err, const std::string& message) {
  err << "ambertide-cli: " << message << "\n"
      << "Try 'ambertide-cli --help'.\n";
  return kExitUsage;
}

std::string PlatformList() {
  std::string list;
  for (const PlatformEntry& entry : Platforms()) {
    list += "  " + std::to_string(entry.index) + "  " +
            std::string(entry.label) + (entry.closed ? " (closed)" : "") + "\n";
  }
  return list;
}

// The labels of the five boxes the window fills.
constexpr const char* kFieldLabels[] = {"页面", "下载链接", "标题", "歌手",
                                        "封面"};

// The fields of a search's plain output, from the steps the window would
// apply.
struct ShownFields {
  std::string fields[5];  // page, audio, title, singer, cover
  std::string lyrics;
  bool noticed = false;
};

ShownFields FieldsOf(const SearchOutcome& outcome, int platform) {
  ShownFields shown;
  for (const DisplayStep& step : outcome.steps) {
    switch (step.target) {
      case DisplayStep::kBrowser:
        shown.fields[0] = step.value;
        break;
      case DisplayStep::kDownloadLink:
        (platform == kLyricsPlatform ? shown.lyrics : shown.fields[1]) =
            step.value;
        break;
      case DisplayStep::kTitle:
        shown.fields[2] = step.value;
        break;
      case DisplayStep::kSinger:
        shown.fields[3] = step.value;
        break;
      case DisplayStep::kCover:
        shown.fields[4] = step.value;
        break;
      case DisplayStep::kNotice:
        shown.noticed = true;
        break;
    }
  }
  return shown;
}

SongInfo SongOf(const ShownFields& shown) {
  SongInfo song;
  song.pageUrl = shown.fields[0];
  song.audioUrl = shown.fields[1];
  song.title = shown.fields[2];
  song.singer = shown.fields[3];
  song.coverUrl = shown.fields[4];
  return song;
}

void PrintBlock(std::ostream& out, const SongInfo& song) {
  const std::string* values[] = {&song.pageUrl, &song.audioUrl, &song.title,
                                 &song.singer, &song.coverUrl};
  for (int f = 0; f < 5; ++f) out << kFieldLabels[f] << ": " << *values[f] << "\n";
}

// The hits a listing prints: the lookup's own, else the one shown.
std::vector<SongInfo> ListedSongs(const SearchOutcome& outcome,
                                  const ShownFields& shown, int count) {
  std::vector<SongInfo> songs;
  for (const Hit& hit : outcome.hits) {
    if (static_cast<int>(songs.size()) >= count) break;
    if (IsHit(hit.song)) songs.push_back(hit.song);
  }
  if (songs.empty() && outcome.found) songs.push_back(SongOf(shown));
  return songs;
}

// -v, --probe and --list.
struct SearchExtras {
  bool verbose = false;
  bool probe = false;
  int listCount = 0;
};

int RunSearchWith(int platform, const std::string& keyword,
                  std::optional<int> mode, bool as_json,
                  const SearchExtras& extras, std::ostream& out,
                  std::ostream& err) {
  const PlatformEntry& entry = *FindPlatform(platform);
  if (entry.closed) {
    err << "ambertide-cli: " << entry.label << " has closed; it has nothing to "
        << "search any more\n";
  }
  std::mutex err_lock;
  LookupOptions options;
  options.listCount = extras.listCount;
  if (extras.verbose) options.onRequest = VerbosePrinter(err, err_lock);
  auto failed = [&](LookupStatus status, const std::string& reason,
                    const std::string& host) {
    err << "ambertide-cli: " << FailureLine(entry, status, reason, host)
        << "\n";
    return kExitUnavailable;
  };

  if (mode) {
    SetOutputMode(*mode);
    LookupOutcome lookup = RunPlatformLookupReport(platform, keyword, options);
    out << lookup.text << "\n";
    bool empty = lookup.text.empty() || lookup.text == EmptyResultMessage() ||
                 (*mode == 4 && platform != kLyricsPlatform &&
                  SplitResultText(lookup.text).size() < 5);
    if (empty && IsFailure(lookup.status)) {
      return failed(lookup.status, lookup.reason, lookup.reasonHost);
    }
    return empty ? kExitNothing : kExitOk;
  }

  SearchOutcome outcome = RunSearch(platform, keyword, options);
  ShownFields shown = FieldsOf(outcome, platform);
  auto probe = [&](const std::string& url) {
    return ProbeMedia(url, options.onRequest);
  };

  if (extras.listCount > 0) {
    std::vector<SongInfo> songs =
        ListedSongs(outcome, shown, extras.listCount);
    std::vector<MediaProbe> probes(songs.size());
    if (extras.probe) {
      RunBounded(songs.size(), 6,
                 [&](size_t n) { probes[n] = probe(songs[n].audioUrl); });
    }
    Json list = Json::array();
    for (size_t n = 0; n < songs.size(); ++n) {
      if (extras.probe && !probes[n].ok) {
        err << "ambertide-cli: " << n + 1 << ": the media address does not "
            << "answer as a media file (" << probes[n].detail << ")\n";
      }
      if (as_json) {
        Json item = HitJson(platform, songs[n], "");
        item["rank"] = n + 1;
        item["status"] = LookupStatusName(LookupStatus::kHit);
        item["reason"] = n < outcome.hits.size() ? outcome.hits[n].note : "";
        if (extras.probe) item["audio_ok"] = probes[n].ok;
        list.push_back(std::move(item));
      } else {
        if (n > 0) out << "\n";
        out << "#" << n + 1 << "\n";
        PrintBlock(out, songs[n]);
      }
    }
    if (as_json) out << JsonText(list) << "\n";
    if (!songs.empty()) return kExitOk;
  }

  if (!outcome.found) {
    if (as_json && extras.listCount == 0) {
      Json report = HitJson(platform, SongInfo(), "");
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
  MediaProbe media;
  if (extras.probe && platform != kLyricsPlatform) {
    media = probe(shown.fields[1]);
    if (!media.ok) {
      err << "ambertide-cli: the media address does not answer as a media "
          << "file (" << media.detail << ")\n";
    }
  }
  if (as_json) {
    Json report = HitJson(platform, SongOf(shown), shown.lyrics);
    report["status"] = LookupStatusName(outcome.status);
    report["reason"] = outcome.reason;
    if (extras.probe && platform != kLyricsPlatform) {
      report["audio_ok"] = media.ok;
    }
    out << JsonText(report) << "\n";
    return kExitOk;
  }
  if (platform == kLyricsPlatform) {
    if (!shown.lyrics.empty()) out << "歌词:\n" << shown.lyrics << "\n";
    if (shown.noticed) err << EmptyResultMessage() << "\n";
    for (int f : {0, 2, 3, 4}) {
      if (!shown.fields[f].empty())
        out << kFieldLabels[f] << ": " << shown.fields[f] << "\n";
    }
    return kExitOk;
  }
  PrintBlock(out, SongOf(shown));
  return kExitOk;
}


int RunSearchCommand(const std::vector<std::string>& args, size_t i,
                     std::ostream& out, std::ostream& err) {
  int platform = 0;
  std::optional<int> mode;
  bool as_json = false;
  SearchExtras extras;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--json") {
      as_json = true;
      continue;
    }
    if (arg == "-v" || arg == "--verbose") {
      extras.verbose = true;
      continue;
    }
    if (arg == "--probe") {
      extras.probe = true;
      continue;
    }
    if (arg == "--gateway") {
      if (i + 1 >= args.size() || !IsQqGatewayName(args[i + 1])) {
        return UsageError(err, "--gateway takes auto, classic or musicu");
      }
      SetQqGatewayOverride(args[++i]);
      continue;
    }
    if (arg != "--platform" && arg != "--mode" && arg != "--list") {
      return UsageError(err, "unknown option " + arg);
    }
    if (i + 1 >= args.size()) return UsageError(err, arg + " needs a value");
    std::optional<int> n = ParseInt(args[++i]);
    if (!n) return UsageError(err, arg + " takes a whole number");
    if (arg == "--platform") {
      if (FindPlatform(*n) == nullptr) {
        return UsageError(err, "--platform takes 0 to 13");
      }
      platform = *n;
    } else if (arg == "--list") {
      if (*n < 1 || *n > kMaxListCount) {
        return UsageError(err, "--list takes 1 to " +
                                   std::to_string(kMaxListCount));
      }
      extras.listCount = *n;
    } else {
      mode = *n;
    }
  }
  if (i + 1 != args.size()) return UsageError(err, "search takes one keyword");
  if (extras.listCount > 0 && mode) {
    return UsageError(err, "--list prints the fields; it takes no --mode");
  }
  if (extras.listCount > 0 && platform == kLyricsPlatform) {
    return UsageError(err, "--list lists songs; the lyrics platform has none");
  }
  return RunSearchWith(platform, args[i], mode, as_json, extras, out, err);
}

int RunFetch(const std::vector<std::string>& args, size_t i, std::ostream& out,
             std::ostream& err) {
  FetchRequest request;
  std::string headers;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) break;
    if (arg == "--no-redirect") {
      request.noRedirect = true;
      continue;
    }
    if (arg == "--no-merge") {
      request.mergeCookies = false;
      continue;
    }
    if (i + 1 >= args.size()) return UsageError(err, arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--method" || arg == "--timeout") {
      std::optional<int> n = ParseInt(value);
      if (!n) return UsageError(err, arg + " takes a whole number");
      (arg == "--method" ? request.method : request.timeoutSeconds) = *n;
    } else if (arg == "--data") {
      request.postData = value;
    } else if (arg == "--cookies") {
      request.cookies = value;
    } else if (arg == "--header") {
      if (!headers.empty()) headers += "\r\n";
      headers += value;
    } else if (arg == "--user") {
      request.userName = value;
    } else if (arg == "--password") {
      request.password = value;
    } else if (arg == "--proxy") {
      request.proxy = value;
    } else if (arg == "--proxy-user") {
      request.proxyUser = value;
    } else if (arg == "--proxy-password") {
      request.proxyPassword = value;
    } else {
      return UsageError(err, "unknown option " + arg);
    }
  }
  if (i + 1 != args.size()) return UsageError(err, "fetch takes one URL");
  request.url = args[i];
  request.extraHeaders = headers;
  FetchResult result;
  std::string text = WinHttpFetch(request, &result);
  Json report;
  report["status"] = result.FetchStatus;
  report["responseHeaders"] = result.responseHeaders;
  report["cookiesOut"] = result.cookiesOut;
  report["location"] = result.locationOut;
  report["text"] = text;
  report["bodyLength"] = result.bodyOut.size();
  report["bodyComplete"] = result.bodyComplete;
  out << JsonText(report) << "\n";
  return IsNumberedFailure(result.FetchStatus) ? kExitNothing : kExitOk;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err) {
  std::string config;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out << kUsage << PlatformList();
      return kExitOk;
    }
    if (arg == "--version") {
      out << "ambertide-cli " << kVersionText << "\n";
      return kExitOk;
    }
    if (arg == "--config") {
      if (i + 1 >= args.size()) return UsageError(err, "--config needs a file");
      config = args[++i];
      continue;
    }
    break;
  }
  if (i >= args.size()) return UsageError(err, "no command given");
  std::string warning;
  PrepareProcess(config, &warning);
  if (!warning.empty()) err << "ambertide-cli: " << warning << "\n";
  const std::string& command = args[i];
  if (command == "fetch") return RunFetch(args, i + 1, out, err);
  if (command == "search") return RunSearchCommand(args, i + 1, out, err);
  if (command == "check") return RunCheckCommand(args, i + 1, out, err);
  return UsageError(err, "unknown command " + command);
}

}  // namespace ambertide
