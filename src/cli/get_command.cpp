#include "cli/get_command.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>

#include "cli/cli.h"
#include "cli/search_report.h"
#include "download/companion_lyrics.h"
#include "download/downloader.h"
#include "download/file_name.h"
#include "download/progress.h"
#include "download/tagger.h"
#include "lookups/listed_hits.h"
#include "lookups/platform_table.h"
#include "sharecode/process_values.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

constexpr int kExitSaved = 0;
constexpr int kExitFailed = 1;

int Fail(std::ostream& err, const std::string& message,
         int code = kExitFailed) {
  err << "ambertide-cli: " << message << "\n";
  return code;
}

// What Ctrl-C prints before the default action ends the process; the part
// file is already on disk and stays for a resume.
char interrupt_note[1024];
size_t interrupt_note_size = 0;

void OnInterrupt(int signal_number) {
  if (interrupt_note_size > 0) {
    ssize_t ignored = ::write(2, interrupt_note, interrupt_note_size);
    (void)ignored;
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Installs OnInterrupt with the note for `part` while it lives.
class InterruptNote {
 public:
  InterruptNote(const std::string& part, bool terminal, bool quiet) {
    std::string note = terminal ? "\n" : "";
    if (!quiet)
      note += "ambertide-cli: 已中断，" + part + " 保留，再次运行可续传\n";
    interrupt_note_size = std::min(note.size(), sizeof(interrupt_note));
    std::memcpy(interrupt_note, note.data(), interrupt_note_size);
    previous_ = ::signal(SIGINT, &OnInterrupt);
  }
  ~InterruptNote() {
    ::signal(SIGINT, previous_);
    interrupt_note_size = 0;
  }

 private:
  void (*previous_)(int);
};

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool IsFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

struct GetOptions {
  std::string platform = "0";
  std::string quality;  // "": the platform's own setting, else best
  std::string directory;
  std::string output;
  bool tags = true;
  bool force = false;
  bool quiet = false;
  std::string keyword;
};

// The options, or the exit code of a usage error.
std::optional<int> ParseOptions(const std::vector<std::string>& args, size_t i,
                                GetOptions* options, std::ostream& err) {
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--no-tags") {
      options->tags = false;
    } else if (arg == "--force") {
      options->force = true;
    } else if (arg == "--quiet" || arg == "-q") {
      options->quiet = true;
    } else if (arg == "--platform" || arg == "--quality" || arg == "-o" ||
               arg == "--output") {
      if (i + 1 >= args.size()) return UsageError(err, arg + " needs a value");
      const std::string& value = args[++i];
      if (arg == "--platform") {
        if (FindPlatformByName(value) == nullptr) {
          return UsageError(err,
                            "--platform takes 0 to 13 or a platform's name");
        }
        options->platform = value;
      } else if (arg == "--quality") {
        if (!IsQualityName(value)) {
          return UsageError(err, "--quality takes best, flac, 320 or 128");
        }
        options->quality = value;
      } else if (arg == "-o") {
        options->directory = value;
      } else {
        options->output = value;
      }
    } else {
      return UsageError(err, "unknown option " + arg);
    }
  }
  if (i + 1 != args.size()) return UsageError(err, "get takes one keyword");
  if (!options->directory.empty() && !options->output.empty()) {
    return UsageError(err, "-o and --output exclude each other");
  }
  options->keyword = args[i];
  return std::nullopt;
}

// Draws the progress line on a terminal; only the final line elsewhere.
class ProgressPrinter {
 public:
  ProgressPrinter(std::ostream& err, bool quiet)
      : err_(err),
        quiet_(quiet),
        terminal_(!quiet && ::isatty(2) == 1),
        meter_(Now()) {}

  bool terminal() const { return terminal_; }

  void Start(int64_t resumedFrom) {
    meter_ = ProgressMeter(Now(), resumedFrom);
  }

  void Update(int64_t received, int64_t total) {
    if (!terminal_) return;
    std::string line = meter_.Update(Now(), received, total);
    if (line.empty()) return;
    err_ << "\r" << line << "\x1b[K" << std::flush;
    drawn_ = true;
  }

  // Ends the progress line, so that a message starts on its own line.
  void Break() {
    if (drawn_) err_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
  }

  void Final(const std::string& path, int64_t bytes) {
    Break();
    if (quiet_) return;
    double seconds = meter_.Elapsed(Now());
    char time[32];
    std::snprintf(time, sizeof(time), "%.1f", seconds);
    err_ << "已保存 " << path << "（" << ByteSizeText(bytes) << "，" << time
         << " 秒）\n";
  }

 private:
  std::ostream& err_;
  bool quiet_;
  bool terminal_;
  bool drawn_ = false;
  ProgressMeter meter_;
};

}  // namespace

int RunGetCommand(const std::vector<std::string>& args, size_t i,
                  std::ostream& out, std::ostream& err) {
  for (size_t k = i; k < args.size() && args[k] != "--"; ++k) {
    if (args[k] == "--help" || args[k] == "-h") {
      out << kGetHelp;
      return 0;
    }
    if (args[k].empty() || args[k][0] != '-') break;
    if (args[k] == "-o" || args[k] == "--output" || args[k] == "--platform" ||
        args[k] == "--quality") {
      ++k;  // its value
    }
  }
  GetOptions options;
  if (std::optional<int> usage = ParseOptions(args, i, &options, err)) {
    return *usage;
  }
  if (!options.directory.empty() && !IsDirectory(options.directory)) {
    return Fail(err, "没有这个文件夹：" + options.directory);
  }
  const PlatformEntry& entry = *FindPlatformByName(options.platform);
  if (entry.closed) {
    return Fail(err, std::string(entry.label) + " 已关闭，无法下载");
  }

  LookupOptions lookup;
  lookup.quality = options.quality;
  LookupOutcome outcome =
      RunPlatformLookupReport(entry.index, options.keyword, lookup);
  const Hit* hit = nullptr;
  for (const Hit& candidate : outcome.hits) {
    if (!candidate.song.audioUrl.empty()) {
      hit = &candidate;
      break;
    }
  }
  if (hit == nullptr) {
    if (outcome.hits.empty() && IsFailure(outcome.status)) {
      return Fail(
          err, outcome.reason.empty() ? EmptyResultMessage() : outcome.reason,
          kExitUnavailable);
    }
    if (!outcome.hits.empty()) {
      std::string note = outcome.hits.front().note;
      return Fail(err, note.empty() ? "没有可下载的地址" : note);
    }
    return Fail(err, EmptyResultMessage());
  }
  const SongInfo& song = hit->song;
  const std::string& url = song.audioUrl;
  const std::string& title = song.title;
  const std::string& singer = song.singer;

  DownloadRequest request;
  request.url = url;
  request.force = options.force;
  std::string address_name = AddressFileName(url);
  if (!options.output.empty()) {
    request.target = options.output;
  } else if (!MediaExtension(address_name).empty()) {
    std::string name = SaveFileName(title, singer, address_name);
    if (name.empty()) return Fail(err, "无法从标题和歌手得出文件名");
    request.target = JoinPath(options.directory, name);
  } else {
    // The extension comes with the answer; a part left by an earlier run
    // names it already.
    auto name_for = [&](std::string_view ext) {
      std::string name =
          SaveFileName(title, singer, "download." + std::string(ext));
      return name.empty() ? std::string() : JoinPath(options.directory, name);
    };
    for (const char* ext : {"mp3", "flac", "m4a", "ogg", "opus", "aac", "wav",
                            "ape", "wma", "mp4", "flv"}) {
      std::string candidate = name_for(ext);
      if (!candidate.empty() && IsFile(candidate + ".part")) {
        request.target = candidate;
        break;
      }
    }
    request.targetFor = name_for;
  }

  if (!request.target.empty() && !options.force && IsFile(request.target)) {
    return Fail(err, "文件已存在：" + request.target + "（--force 可覆盖）");
  }

  // The tags are known before the download, so that an MP3's tag can go in
  // ahead of its audio as it arrives.
  bool tagging = options.tags && TaggingEnabled();
  SongTags tags;
  tags.title = title;
  tags.artists = SplitSingers(singer);
  tags.album = hit->album;
  if (tagging) {
    tags.lyrics = hit->lyrics;
    if (tags.lyrics.empty()) {
      tags.lyrics = CompanionLyrics(entry.index, options.keyword);
    }
    const std::string& cover = song.coverUrl;
    if (!cover.empty()) tags.cover = HttpGetBytes(cover, 10);
    request.headFor =
        [&tags](std::string_view first) -> std::optional<BodyHead> {
      if (ExtensionForContent(first) != "mp3") return std::nullopt;
      if (first.starts_with("ID3") && first.size() < 10) return std::nullopt;
      size_t skip = Id3v2TagSize(first);
      BodyHead head;
      head.bytes = RenderMp3Head(tags, Mp3HeadSize(tags), std::to_string(skip));
      if (head.bytes.empty()) return std::nullopt;
      head.skip = static_cast<int64_t>(skip);
      return head;
    };
  }
  // A part may start with such a head whether or not this run tags.
  request.headOf = [](const std::string& part) -> std::optional<BodyHead> {
    std::optional<Mp3Head> found = ReadMp3Head(part);
    if (!found) return std::nullopt;
    int64_t skip = 0;
    auto parsed =
        std::from_chars(found->marker.data(),
                        found->marker.data() + found->marker.size(), skip);
    if (parsed.ec != std::errc() || skip < 0) return std::nullopt;
    BodyHead head;
    head.size = static_cast<int64_t>(found->size);
    head.skip = skip;
    return head;
  };

  ProgressPrinter printer(err, options.quiet);
  bool started = false;
  request.onProgress = [&](int64_t received, int64_t total) {
    if (!started) {
      started = true;
      printer.Start(0);
    }
    printer.Update(received, total);
  };
  DownloadResult result;
  {
    InterruptNote note(
        (request.target.empty() ? std::string("NAME") : request.target) +
            ".part",
        printer.terminal(), options.quiet);
    result = DownloadToFile(request);
  }
  if (result.status != DownloadStatus::kSaved) {
    printer.Break();
    return Fail(err, result.message,
                result.status == DownloadStatus::kUnreachable ? kExitUnavailable
                                                              : kExitFailed);
  }

  if (tagging || result.headSize > 0) {
    // With a head the final tag replaces it in place; otherwise the tag is
    // written now, after the audio.
    TagOutcome tagged =
        result.headSize > 0
            ? FinishMp3Head(result.target, tags,
                            static_cast<size_t>(result.headSize))
            : WriteSongTags(result.target, tags);
    if (!tagged.warning.empty()) {
      printer.Break();
      err << "ambertide-cli: " << tagged.warning << "\n";
    }
  }
  struct stat info;
  int64_t size =
      ::stat(result.target.c_str(), &info) == 0 ? info.st_size : result.bytes;
  printer.Final(result.target, size);
  return kExitSaved;
}

}  // namespace ambertide
