#include "cli/cli.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "dispatch/search_dispatch.h"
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

// The client's numbered failure for a body that broke off.
constexpr char kBodyCutFailure[] = "713 读取数据失败!";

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
    "      --verbose         each request on stderr, with what it left out\n"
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
    "      --password-file F --proxy-password-file F\n"
    "                        the password is the file's first line; without\n"
    "                        either option, $AMBERTIDE_PASSWORD and\n"
    "                        $AMBERTIDE_PROXY_PASSWORD (so that no password\n"
    "                        shows in the process list)\n"
    "      --timeout S       seconds per phase (default 30)\n"
    "      --no-merge        do not merge response cookies into --cookies\n"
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

// One line for a finished request: method, address without its query (which
// may hold a login token), status and what the request left out.
std::string RequestLine(const RequestRecord& record) {
  std::string line = "ambertide-cli: " + record.method + " " +
                     record.url.substr(0, record.url.find('?')) + " -> " +
                     (record.failure.empty()
                          ? std::to_string(record.httpStatus)
                          : record.failure);
  if (!record.note.empty()) line += " (" + record.note + ")";
  return line;
}

int RunSearchCommand(const std::vector<std::string>& args, size_t i,
                     std::ostream& out, std::ostream& err, bool terminal) {
  auto shown = [terminal](const std::string& text) {
    return terminal ? TerminalText(text) : text;
  };
  int platform = 0;
  std::optional<int> mode;
  bool as_json = false;
  bool verbose = false;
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
    if (arg == "--verbose") {
      verbose = true;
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
    std::optional<int> n = ParseInt(args[++i]);
    if (!n) return UsageError(err, arg + " takes a whole number");
    if (arg == "--platform") {
      if (FindPlatform(*n) == nullptr) {
        return UsageError(err, "--platform takes 0 to 13");
      }
      platform = *n;
    } else {
      mode = *n;
    }
  }
  if (i + 1 != args.size()) return UsageError(err, "search takes one keyword");
  const std::string& keyword = args[i];
  const PlatformEntry& entry = *FindPlatform(platform);
  if (entry.closed) {
    err << "ambertide-cli: " << entry.label << " has closed; it has nothing to "
        << "search any more\n";
  }

  // The lookups' requests run in parallel: one line at a time.
  std::mutex err_mutex;
  LookupOptions options;
  if (verbose) {
    options.onRequest = [&err, &err_mutex](const RequestRecord& record) {
      std::lock_guard<std::mutex> lock(err_mutex);
      err << RequestLine(record) << "\n";
    };
  }
  LookupRunner lookup = [&options](int index, std::string_view word) {
    return RunPlatformLookupReport(index, word, options).text;
  };

  if (mode) {
    SetOutputMode(*mode);
    std::string answer = lookup(platform, keyword);
    out << shown(answer) << "\n";
    bool empty = answer.empty() || answer == EmptyResultMessage() ||
                 (*mode == 4 && platform != kLyricsPlatform &&
                  SplitResultText(answer).size() < 5);
    return empty ? kExitNothing : kExitOk;
  }

  SearchOutcome outcome = RunSearch(platform, keyword, lookup);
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
    if (!lyrics.empty()) out << "歌词:\n" << shown(lyrics) << "\n";
    if (noticed) err << EmptyResultMessage() << "\n";
    for (int f : {0, 2, 3, 4}) {
      if (!fields[f].empty())
        out << kFieldLabels[f] << ": " << shown(fields[f]) << "\n";
    }
    return kExitOk;
  }
  for (int f = 0; f < 5; ++f)
    out << kFieldLabels[f] << ": " << shown(fields[f]) << "\n";
  return kExitOk;
}

// The first line of `path`, without its line end; nullopt when the file
// cannot be read.
std::optional<std::string> FirstLineOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string line;
  std::getline(file, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int RunFetch(const std::vector<std::string>& args, size_t i, std::ostream& out,
             std::ostream& err) {
  FetchRequest request;
  std::string headers;
  bool password_given = false;
  bool proxy_password_given = false;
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
    } else if (arg == "--password" || arg == "--proxy-password") {
      (arg == "--password" ? request.password : request.proxyPassword) = value;
      (arg == "--password" ? password_given : proxy_password_given) = true;
    } else if (arg == "--password-file" || arg == "--proxy-password-file") {
      std::optional<std::string> line = FirstLineOf(value);
      if (!line) return UsageError(err, "cannot read " + value);
      bool server = arg == "--password-file";
      (server ? request.password : request.proxyPassword) = *line;
      (server ? password_given : proxy_password_given) = true;
    } else if (arg == "--proxy") {
      request.proxy = value;
    } else if (arg == "--proxy-user") {
      request.proxyUser = value;
    } else {
      return UsageError(err, "unknown option " + arg);
    }
  }
  if (i + 1 != args.size()) return UsageError(err, "fetch takes one URL");
  if (const char* env = std::getenv("AMBERTIDE_PASSWORD");
      !password_given && env != nullptr) {
    request.password = env;
  }
  if (const char* env = std::getenv("AMBERTIDE_PROXY_PASSWORD");
      !proxy_password_given && env != nullptr) {
    request.proxyPassword = env;
  }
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
  // A body cut short (by the size limit, a time-out or a broken connection)
  // is a failed request although a status line came.
  bool failed = IsNumberedFailure(result.FetchStatus);
  if (!failed && !result.bodyComplete) {
    report["failure"] = kBodyCutFailure;
    failed = true;
  }
  out << JsonText(report) << "\n";
  return failed ? kExitNothing : kExitOk;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool line_end = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if ((c < 0x20 && c != '\t' && c != '\n' && !line_end) || c == 0x7F) {
      shown.append(kReplacement);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      shown.append(kReplacement);  // a C1 control such as CSI
      ++i;
    } else {
      shown.push_back(static_cast<char>(c));
    }
  }
  return shown;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err, bool outIsTerminal) {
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
  for (const std::string& line : SplitAll(warning, "\n")) {
    if (!line.empty()) err << "ambertide-cli: " << line << "\n";
  }
  const std::string& command = args[i];
  if (command == "fetch") return RunFetch(args, i + 1, out, err);
  if (command == "search") {
    return RunSearchCommand(args, i + 1, out, err, outIsTerminal);
  }
  return UsageError(err, "unknown command " + command);
}

}  // namespace ambertide
