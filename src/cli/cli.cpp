#include "cli/cli.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/serve_command.h"
#include "dispatch/any_search.h"
#include "dispatch/search_dispatch.h"
#include "dispatch/search_report.h"
#include "dispatch/startup.h"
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

constexpr char kUsage[] =
    "Usage: ambertide-cli [--config FILE] COMMAND [OPTIONS] ARGUMENT\n"
    "\n"
    "Finds a song on a Chinese music platform and prints its links.\n"
    "\n"
    "Commands:\n"
    "  search [options] KEYWORD   the first hit on a platform\n"
    "      --platform N      0 to 13 (default 0, QQ音乐), a short name or\n"
    "                        any: the open music platforms at once, the\n"
    "                        first of [search] any_order with a media\n"
    "                        address\n"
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
    "  serve [--listen ADDR:PORT]   the search service for chat bots:\n"
    "                        HTTP/JSON and OneBot v11, until SIGINT or\n"
    "                        SIGTERM (default 127.0.0.1:8181; settings in\n"
    "                        [serve] and [onebot])\n"
    "\n"
    "Global options:\n"
    "  --config FILE   settings file (default: $AMBERTIDE_CONFIG, else\n"
    "                  $XDG_CONFIG_HOME/ambertide/ambertide.ini)\n"
    "  --help          this text\n"
    "  --version       the program's version\n"
    "\n"
    "Exit status: 0 success, 1 nothing found or request failed, 2 usage.\n"
    "\n"
    "Platforms:\n";

using Json = nlohmann::ordered_json;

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

int RunSearchCommand(const std::vector<std::string>& args, size_t i,
                     std::ostream& out, std::ostream& err) {
  int platform = 0;
  bool any = false;
  std::optional<int> mode;
  bool as_json = false;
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
    if (arg == "--gateway") {
      if (i + 1 >= args.size() || !IsQqGatewayName(args[i + 1])) {
        return UsageError(err, "--gateway takes auto, classic or musicu");
      }
      SetQqGatewayOverride(args[++i]);
      continue;
    }
    if (arg != "--platform" && arg != "--mode") {
      return UsageError(err, "unknown option " + arg);
    }
    if (i + 1 >= args.size()) return UsageError(err, arg + " needs a value");
    if (arg == "--platform" && args[i + 1] == "any") {
      any = true;
      ++i;
      continue;
    }
    if (arg == "--platform" && !ParseInt(args[i + 1]) &&
        FindPlatformByName(args[i + 1]) != nullptr) {
      platform = FindPlatformByName(args[++i])->index;
      any = false;
      continue;
    }
    std::optional<int> n = ParseInt(args[++i]);
    if (!n) return UsageError(err, arg + " takes a whole number");
    if (arg == "--platform") {
      if (FindPlatform(*n) == nullptr) {
        return UsageError(err, "--platform takes 0 to 13, a name or any");
      }
      platform = *n;
      any = false;
    } else {
      mode = *n;
    }
  }
  if (i + 1 != args.size()) return UsageError(err, "search takes one keyword");
  const std::string& keyword = args[i];
  const PlatformEntry& entry = *FindPlatform(platform);
  if (any && mode) return UsageError(err, "--mode needs one platform");
  if (!any && entry.closed) {
    err << "ambertide-cli: " << entry.label << " has closed; it has nothing to "
        << "search any more\n";
  }

  if (mode) {
    SetOutputMode(*mode);
    std::string answer = RunPlatformLookup(platform, keyword);
    out << answer << "\n";
    bool empty = answer.empty() || answer == EmptyResultMessage() ||
                 (*mode == 4 && platform != kLyricsPlatform &&
                  SplitResultText(answer).size() < 5);
    return empty ? kExitNothing : kExitOk;
  }

  SearchReport report =
      any ? RunAnySearch(keyword) : RunSearchReport(platform, keyword);
  const auto& fields = report.fields;
  const std::string& lyrics = report.lyrics;
  bool noticed = report.noticed;
  if (!report.found) {
    err << EmptyResultMessage() << "\n";
    return kExitNothing;
  }
  if (as_json) {
    out << JsonText(SearchJson(report)) << "\n";
    return kExitOk;
  }
  if (any) {
    out << "平台: " << FindPlatform(report.platform)->label << "\n";
  }
  if (platform == kLyricsPlatform) {
    if (!lyrics.empty()) out << "歌词:\n" << lyrics << "\n";
    if (noticed) err << EmptyResultMessage() << "\n";
    for (int f : {0, 2, 3, 4}) {
      if (!fields[f].empty())
        out << kFieldLabels[f] << ": " << fields[f] << "\n";
    }
    return kExitOk;
  }
  for (int f = 0; f < 5; ++f)
    out << kFieldLabels[f] << ": " << fields[f] << "\n";
  return kExitOk;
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
  if (command == "serve") return RunServeCommand(args, i + 1, out, err);
  return UsageError(err, "unknown command " + command);
}

}  // namespace ambertide
