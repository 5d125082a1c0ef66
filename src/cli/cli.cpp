#include "cli/cli.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "dispatch/search_dispatch.h"
#include "dispatch/startup.h"
#include "dispatch/versions.h"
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
    "  fetch [options] URL        one HTTP request, printed as a JSON object\n"
    "  help [COMMAND]             this text, or one command's options\n"
    "\n"
    "Global options:\n"
    "  --config FILE   settings file (default: $AMBERTIDE_CONFIG, else\n"
    "                  $XDG_CONFIG_HOME/ambertide/ambertide.ini)\n"
    "  -h, --help      this text ('COMMAND --help' for a command's options)\n"
    "  --version       the versions of the program and its libraries\n"
    "\n"
    "Options take their value as '--platform 1' or '--platform=1'.\n"
    "Exit status: 0 success, 1 nothing found or request failed, 2 usage.\n";

constexpr char kSearchHelp[] =
    "Usage: ambertide-cli search [options] [--] KEYWORD\n"
    "\n"
    "Searches one platform and prints the first hit: its page, media address,\n"
    "title, singer and cover.\n"
    "\n"
    "Options:\n"
    "  --platform P      a number or short name from the list below\n"
    "                    (default 0, qq)\n"
    "  --mode M          print the lookup's answer in output mode M:\n"
    "                    4 the field list, 2 a CQ code, 1/3/5 the XML card\n"
    "  --gateway G       QQ Music interface: auto, classic or musicu\n"
    "                    (default: the [qq] gateway setting, else auto)\n"
    "  --json            one JSON object: platform, page, audio, title,\n"
    "                    singer, cover\n"
    "  -h, --help        this text\n"
    "  --                ends the options (a keyword may start with -)\n"
    "\n"
    "Exit status: 0 a hit, 1 nothing found, 2 usage.\n";

constexpr char kFetchHelp[] =
    "Usage: ambertide-cli fetch [options] [--] URL\n"
    "\n"
    "Makes one HTTP request and prints status, headers, cookies and body as\n"
    "a JSON object.\n"
    "\n"
    "Options:\n"
    "  --method N        0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS,\n"
    "                    5 DELETE, 6 TRACE, 7 CONNECT\n"
    "  --data TEXT       request body\n"
    "  --cookies TEXT    cookie text \"a=1; b=2\"\n"
    "  --header LINE     extra header line (repeatable)\n"
    "  --no-redirect     do not follow redirects\n"
    "  --user U --password P              Basic server credentials\n"
    "  --proxy HOST:PORT --proxy-user U --proxy-password P\n"
    "  --timeout S       seconds per phase (default 30)\n"
    "  --no-merge        do not merge response cookies into --cookies\n"
    "  -h, --help        this text\n"
    "  --                ends the options\n"
    "\n"
    "Exit status: 0 an answer came, 1 the request failed, 2 usage.\n";

using Json = nlohmann::ordered_json;

std::string JsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The JSON form restores the commas the result text protects (the fields
// are already unescaped otherwise).
std::string ReplaceCommas(const std::string& field) {
  return ReplaceAll(field, "&#44;", ",");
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
  std::string list = "\nPlatforms:\n";
  for (const PlatformEntry& entry : Platforms()) {
    std::string number = std::to_string(entry.index);
    std::string name(entry.shortName);
    list += "  " + std::string(number.size() < 2 ? " " : "") + number + "  " +
            name + std::string(name.size() < 10 ? 10 - name.size() : 1, ' ') +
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
  std::optional<int> mode;
  bool as_json = false;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--help" || arg == "-h") {
      out << kSearchHelp << PlatformList();
      return kExitOk;
    }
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
    const std::string& value = args[++i];
    if (arg == "--platform") {
      const PlatformEntry* named = FindPlatformByName(value);
      if (named == nullptr) {
        return UsageError(err, "--platform takes 0 to 13 or a platform's name");
      }
      platform = named->index;
      continue;
    }
    std::optional<int> n = ParseInt(value);
    if (!n) return UsageError(err, arg + " takes a whole number");
    mode = *n;
  }
  if (i + 1 != args.size()) return UsageError(err, "search takes one keyword");
  const std::string& keyword = args[i];
  const PlatformEntry& entry = *FindPlatform(platform);
  if (entry.closed) {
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

  // Why a hit's media address is empty (a paid song, say) goes to stderr.
  std::string note;
  SearchOutcome outcome =
      RunSearch(platform, keyword, [&note](int index, std::string_view word) {
        LookupOutcome report = RunPlatformLookupReport(index, word);
        if (report.status == LookupStatus::kHit && note.empty()) {
          note = report.reason;
        }
        return report.text;
      });
  std::string fields[5];  // page, audio, title, singer, cover
  std::string lyrics;
  bool noticed = false;
  for (const DisplayStep& step : outcome.steps) {
    switch (step.target) {
      case DisplayStep::kBrowser:
        fields[0] = step.value;
        break;
      case DisplayStep::kDownloadLink:
        (platform == kLyricsPlatform ? lyrics : fields[1]) = step.value;
        break;
      case DisplayStep::kTitle:
        fields[2] = step.value;
        break;
      case DisplayStep::kSinger:
        fields[3] = step.value;
        break;
      case DisplayStep::kCover:
        fields[4] = step.value;
        break;
      case DisplayStep::kNotice:
        noticed = true;
        break;
    }
  }
  if (!outcome.found) {
    err << EmptyResultMessage() << "\n";
    return kExitNothing;
  }
  if (!note.empty()) err << note << "\n";
  if (as_json) {
    Json report;
    report["platform"] = platform;
    const char* names[] = {"page", "audio", "title", "singer", "cover"};
    for (int f = 0; f < 5; ++f) {
      report[names[f]] = ReplaceCommas(fields[f]);
    }
    if (platform == kLyricsPlatform) report["lyrics"] = lyrics;
    out << JsonText(report) << "\n";
    return kExitOk;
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
    if (arg == "--help" || arg == "-h") {
      out << kFetchHelp;
      return kExitOk;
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


// The options that take a value, in every command: `--name=value` is split
// into two words, and the word after one of them is a value, never split.
constexpr std::string_view kValueOptions[] = {
    "--config",   "--platform", "--mode",     "--gateway",
    "--method",   "--data",     "--cookies",  "--header",
    "--user",     "--password", "--proxy",    "--proxy-user",
    "--proxy-password", "--timeout", "--quality", "--list",
    "--output",   "-o",         "--listen",   "--password-file",
    "--proxy-password-file"};

bool TakesValue(std::string_view option) {
  for (std::string_view name : kValueOptions) {
    if (option == name) return true;
  }
  return false;
}

// Splits `--name=value` into `--name value`, up to the first `--`.
std::vector<std::string> SplitOptionValues(
    const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.reserve(args.size() + 4);
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options || arg == "--") {
      options = false;
      words.push_back(arg);
      continue;
    }
    size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      words.push_back(arg.substr(0, equals));
      words.push_back(arg.substr(equals + 1));
      continue;
    }
    words.push_back(arg);
    // A value is taken as it is, even when it looks like an option.
    if (TakesValue(arg) && i + 1 < args.size()) words.push_back(args[++i]);
  }
  return words;
}

int RunHelp(const std::vector<std::string>& args, size_t i, std::ostream& out,
            std::ostream& err) {
  if (i >= args.size()) {
    out << kUsage << PlatformList();
    return kExitOk;
  }
  if (args[i] == "search") {
    out << kSearchHelp << PlatformList();
    return kExitOk;
  }
  if (args[i] == "fetch") {
    out << kFetchHelp;
    return kExitOk;
  }
  return UsageError(err, "no help for " + args[i]);
}

}  // namespace

int RunCli(const std::vector<std::string>& argv, std::ostream& out,
           std::ostream& err) {
  const std::vector<std::string> args = SplitOptionValues(argv);
  std::string config;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out << kUsage << PlatformList();
      return kExitOk;
    }
    if (arg == "--version") {
      out << VersionReport("ambertide-cli");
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
  if (args[i] == "help") return RunHelp(args, i + 1, out, err);
  std::string warning;
  PrepareProcess(config, &warning);
  if (!warning.empty()) err << "ambertide-cli: " << warning << "\n";
  const std::string& command = args[i];
  if (command == "fetch") return RunFetch(args, i + 1, out, err);
  if (command == "search") return RunSearchCommand(args, i + 1, out, err);
  return UsageError(err, "unknown command " + command);
}

}  // namespace ambertide
