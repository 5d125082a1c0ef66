/*
 * Parses the command line and runs the command it names. RunCli first splits "--name=value" words,
 * then takes the global options, prepares the process with the settings file and passes the
 * remaining words to one handler. Search and fetch are parsed here: the first fills a
 * SearchRequest for PerformSearch, the second makes its HTTP request and prints the answer as
 * JSON. Handlers return the exit status and write to the streams they are given. UsageError and
 * TerminalText are shared with the program's other code.
 */
#include "cli/cli.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/check_command.h"
#include "cli/get_command.h"
#include "cli/search_command.h"
#include "cli/serve_command.h"
#include "dispatch/any_search.h"
#include "dispatch/search_dispatch.h"
#include "dispatch/search_report.h"
#include "dispatch/startup.h"
#include "dispatch/versions.h"
#include "lookups/listed_hits.h"
#include "lookups/platform_table.h"
#include "lookups/qq_music.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/text.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

// Fetch uses kExitNothing for a failed request as well. Search passes on whatever status
// PerformSearch returns, so its codes are not limited to these three.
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
    "  get [options] KEYWORD      downloads the first hit and writes its tags\n"
    "  check [options]            every open platform's lookup at once, as a\n"
    "                             table\n"
    "  serve [--listen ADDR:PORT] the search service for chat bots (HTTP/JSON\n"
    "                             and OneBot v11), until SIGINT or SIGTERM\n"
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
    "Exit status: 0 success, 1 nothing found or request failed, 2 usage,\n"
    "3 the platform could not be reached or refused (search); check: 0 when\n"
    "every platform hit, else 1.\n";

// Printed with PlatformList right after it, which is the "list below" that the text refers to.
constexpr char kSearchHelp[] =
    "Usage: ambertide-cli search [options] [--] KEYWORD\n"
    "\n"
    "Searches one platform and prints the first hit: its page, media address,\n"
    "title, singer and cover.\n"
    "\n"
    "Options:\n"
    "  --platform P      a number or short name from the list below\n"
    "                    (default 0, qq), or any: the open music platforms\n"
    "                    at once, the first of [search] any_order whose hit\n"
    "                    has a media address\n"
    "  --mode M          print the lookup's answer in output mode M:\n"
    "                    4 the field list, 2 a CQ code, 1/3/5 the XML card\n"
    "  --gateway G       QQ Music interface: auto, classic or musicu\n"
    "                    (default: the [qq] gateway setting, else auto)\n"
    "  --json            one JSON object: platform, page, audio, title,\n"
    "                    singer, cover, status, reason\n"
    "  --list N          the first N hits (1 to 30), one block each, or\n"
    "                    with --json an array of objects with \"rank\"\n"
    "  --probe           ask the media address for its first byte and\n"
    "                    say when no media file answers (\"audio_ok\")\n"
    "  --quality Q       best (default), flac, 320 or 128: the best tier\n"
    "                    at or below Q where the platform offers several\n"
    "  -v, --verbose     one line per request on stderr\n"
    "  -h, --help        this text\n"
    "  --                ends the options (a keyword may start with -)\n"
    "\n"
    "Exit status: 0 a hit, 1 nothing found, 2 usage, 3 the platform could\n"
    "not be reached or refused.\n";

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

// Accepts a text only if all of it is a number that fits an int: "12" gives 12 and "-3" gives -3,
// while "", "12x", "+5" and 99999999999 give nullopt. Range limits are left to the caller.
std::optional<int> ParseInt(const std::string& text) {
  int value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string PlatformList() {
  std::string list = "\nPlatforms:\n";
  for (const PlatformEntry& entry : Platforms()) {
    std::string number = std::to_string(entry.index);
    std::string name(entry.shortName);
    // Aligns the columns: numbers below 10 get a leading blank, and the name is filled up to 10
    // characters, so "qq" is followed by 8 blanks. A name of 10 or more still gets one blank
    // before the label.
    list += "  " + std::string(number.size() < 2 ? " " : "") + number + "  " +
            name + std::string(name.size() < 10 ? 10 - name.size() : 1, ' ') +
            std::string(entry.label) + (entry.closed ? " (closed)" : "") + "\n";
  }
  return list;
}

// Reads options until the first word that is not one, then expects exactly one keyword. Conflicts
// between options are checked after the loop, so their order on the command line does not matter
// for those checks.
int RunSearchCommand(const std::vector<std::string>& args, size_t i,
                     std::ostream& out, std::ostream& err, bool terminal) {
  int platform = 0;
  std::optional<int> mode;
  bool as_json = false;
  SearchRequest request;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    // A lone "-" or an empty word ends the options and counts as the keyword. A longer keyword
    // that starts with "-" needs "--" in front.
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--help" || arg == "-h") {
      out << kSearchHelp << PlatformList();
      return kExitOk;
    }
    if (arg == "--json") {
      as_json = true;
      continue;
    }
    if (arg == "-v" || arg == "--verbose") {
      request.verbose = true;
      continue;
    }
    if (arg == "--probe") {
      request.probe = true;
      continue;
    }
    if (arg == "--gateway") {
      if (i + 1 >= args.size() || !IsQqGatewayName(args[i + 1])) {
        return UsageError(err, "--gateway takes auto, classic or musicu");
      }
      // Set as soon as it is parsed and not carried in the request, so it has to happen before
      // PerformSearch runs.
      SetQqGatewayOverride(args[++i]);
      continue;
    }
    if (arg == "--quality") {
      if (i + 1 >= args.size() || !IsQualityName(args[i + 1])) {
        return UsageError(err, "--quality takes best, flac, 320 or 128");
      }
      request.quality = args[++i];
      continue;
    }
    // Only options with a value are left from here on, so the check for a missing value and the
    // step to the next word are shared.
    if (arg != "--platform" && arg != "--mode" && arg != "--list") {
      return UsageError(err, "unknown option " + arg);
    }
    if (i + 1 >= args.size()) return UsageError(err, arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--platform") {
      if (value == "any") {
        request.any = true;
        continue;
      }
      const PlatformEntry* named = FindPlatformByName(value);
      if (named == nullptr) {
        return UsageError(err, "--platform takes 0 to 13, a name or any");
      }
      platform = named->index;
      // A later --platform with a number or name takes back an earlier "any".
      request.any = false;
      continue;
    }
    std::optional<int> n = ParseInt(value);
    if (!n) return UsageError(err, arg + " takes a whole number");
    if (arg == "--list") {
      if (*n < 1 || *n > kMaxListCount) {
        return UsageError(err, "--list takes 1 to " +
                                   std::to_string(kMaxListCount));
      }
      request.listCount = *n;
    } else {
      mode = *n;
    }
  }
  // Catches a missing keyword, where i equals args.size(), as well as surplus words: a keyword
  // with blanks must be quoted to arrive as one word.
  if (i + 1 != args.size()) return UsageError(err, "search takes one keyword");
  if (request.any && mode) return UsageError(err, "--mode needs one platform");
  // --list refuses values below 1, so a count above 0 means that a list was asked for.
  if (request.listCount > 0 && mode) {
    return UsageError(err, "--list prints the fields; it takes no --mode");
  }
  if (request.listCount > 0 && platform == kLyricsPlatform) {
    return UsageError(err, "--list lists songs; the lyrics platform has none");
  }
  request.platform = platform;
  request.keyword = args[i];
  request.mode = mode;
  request.asJson = as_json;
  request.outIsTerminal = terminal;
  return PerformSearch(request, out, err);
}

// The first line of `path`, without its line end; nullopt when the file
// cannot be read.
std::optional<std::string> FirstLineOf(const std::string& path) {
  // An empty file opens without error and so gives an empty line rather than nullopt. In binary
  // mode a Windows line end keeps its "\r" on each system, which is removed below.
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string line;
  std::getline(file, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Collects the options into a FetchRequest, fills in missing passwords from the environment, makes
// the request and prints one JSON object, also when the request failed.
int RunFetch(const std::vector<std::string>& args, size_t i, std::ostream& out,
             std::ostream& err) {
  FetchRequest request;
  std::string headers;
  // These record that a password was given, not what it is, so that an explicitly empty one still
  // keeps the environment variable out.
  bool password_given = false;
  bool proxy_password_given = false;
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
    // Apart from "-h", only words with two dashes are options here; any other word ends them and
    // is taken as the URL.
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
      // Both options take an integer and share the parsing; the conditional below picks the field
      // to set.
      std::optional<int> n = ParseInt(value);
      if (!n) return UsageError(err, arg + " takes a whole number");
      (arg == "--method" ? request.method : request.timeoutSeconds) = *n;
    } else if (arg == "--data") {
      request.postData = value;
    } else if (arg == "--cookies") {
      request.cookies = value;
    } else if (arg == "--header") {
      // Repeated headers are joined with CRLF between them and none at the end: "A: 1" and "B: 2"
      // become "A: 1\r\nB: 2".
      if (!headers.empty()) headers += "\r\n";
      headers += value;
    } else if (arg == "--user") {
      request.userName = value;
    } else if (arg == "--password" || arg == "--proxy-password") {
      (arg == "--password" ? request.password : request.proxyPassword) = value;
      (arg == "--password" ? password_given : proxy_password_given) = true;
    } else if (arg == "--password-file" || arg == "--proxy-password-file") {
      // Only the first line is used, so the newline that editors put at the end of a file does not
      // become part of the password.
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
  // A password from an option or a file wins over the environment, and an unset variable leaves
  // the field as it was.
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
  // A body that broke off is a failed request, though what arrived is
  // printed all the same.
  std::string status = result.FetchStatus;
  // A status that already names a failure is kept, since it tells more than the general read
  // failure would.
  if (!result.bodyComplete && !IsNumberedFailure(status)) {
    status = std::string(kReadFailureStatus);
  }
  Json report;
  report["status"] = status;
  report["responseHeaders"] = result.responseHeaders;
  report["cookiesOut"] = result.cookiesOut;
  report["location"] = result.locationOut;
  report["text"] = text;
  // Counts the bytes of the body as received, which need not equal the length of the text field.
  report["bodyLength"] = result.bodyOut.size();
  report["bodyComplete"] = result.bodyComplete;
  out << JsonText(report) << "\n";
  // Judged by the adjusted status, so the exit status and the printed one agree.
  return IsNumberedFailure(status) ? kExitNothing : kExitOk;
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

// Whole words only. A new option with a value must be added to kValueOptions, or a value such as
// "--a=b" given as the next word would be split in two.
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
  // The few extra places are only a guess at the number of splits; the vector grows if there are
  // more.
  words.reserve(args.size() + 4);
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The "--" itself is kept, because the command's own parser needs it to end its options.
    if (!options || arg == "--") {
      options = false;
      words.push_back(arg);
      continue;
    }
    // Splits at the first "=" only: "--header=X: a=b" becomes "--header" and "X: a=b", and
    // "--data=" gives an empty value. Short options are not split, nor is a word like "a=b"
    // without dashes.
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

// Needs no settings, so RunCli calls it before preparing the process. Words after the command's
// name are ignored. Each new command needs a branch here.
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
  if (args[i] == "check") {
    out << kCheckHelp;
    return kExitOk;
  }
  if (args[i] == "get") {
    out << kGetHelp;
    return kExitOk;
  }
  if (args[i] == "serve") {
    out << kServeHelp;
    return kExitOk;
  }
  return UsageError(err, "no help for " + args[i]);
}

}  // namespace

// Returns the exit status 2 so that a caller can report the error and leave in one statement.
int UsageError(std::ostream& err, const std::string& message) {
  err << "ambertide-cli: " << message << "\n"
      << "Try 'ambertide-cli --help'.\n";
  return kExitUsage;
}

// Replaces control characters with U+FFFD so that foreign text cannot steer the terminal: an
// escape sequence "\x1b[31m" comes out as the replacement character and a visible "[31m". Tab,
// newline and a "\r" directly before "\n" stay.
std::string TerminalText(std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool line_end = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    // Testing single bytes does not harm multi-byte UTF-8 characters, because all their bytes are
    // 0x80 or above.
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

// Works on the arguments without the program's name. Help and version requests return before any
// settings are loaded.
int RunCli(const std::vector<std::string>& argv, std::ostream& out,
           std::ostream& err, bool outIsTerminal) {
  // Done once for all commands, so their parsers only need to handle a value as a separate word.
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
      // When --config is repeated, the last one counts.
      config = args[++i];
      continue;
    }
    // The first word that is no global option is taken as the command, so a mistyped option before
    // it is reported as an unknown command.
    break;
  }
  if (i >= args.size()) return UsageError(err, "no command given");
  if (args[i] == "help") return RunHelp(args, i + 1, out, err);
  std::string warning;
  // Must come before the command runs, because commands read settings, as check does for its
  // keywords. config is empty when no file was named.
  PrepareProcess(config, &warning);
  // The warning may hold several lines; each gets the program's prefix on err, which keeps out
  // free for results that scripts read.
  for (const std::string& line : SplitAll(warning, "\n")) {
    if (!line.empty()) err << "ambertide-cli: " << line << "\n";
  }
  const std::string& command = args[i];
  if (command == "fetch") return RunFetch(args, i + 1, out, err);
  if (command == "search") {
    // Search alone is told whether out is a terminal, and hands that on in its request.
    return RunSearchCommand(args, i + 1, out, err, outIsTerminal);
  }
  if (command == "check") return RunCheckCommand(args, i + 1, out, err);
  if (command == "get") return RunGetCommand(args, i + 1, out, err);
  if (command == "serve") return RunServeCommand(args, i + 1, out, err);
  return UsageError(err, "unknown command " + command);
}

}  // namespace ambertide
