/*
 * Fetches one address into a part file and moves that to its final name once the body is complete.
 * DownloadToFile makes at most two attempts: the first may continue an existing part, the second
 * follows only when that resume could not be used. Within an attempt the body callback judges the
 * answer on its first piece, opens the part and writes; the code after the fetch reads the shared
 * Attempt to choose the result, and the order of its checks matters because one cause can set
 * several signs. Offsets and totals count served bytes, which differ from the part's size when a
 * substitute head starts the file.
 */
#include "download/downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "web/http_client.h"

namespace ambertide {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 0x7F would be as plain char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' ||
                           text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Reads an unsigned decimal, nullopt for anything else, such as the "*" of an unknown range total.
// The limit of 18 digits keeps the value within int64_t without an overflow check in the loop.
std::optional<int64_t> ParseCount(std::string_view text) {
  text = TrimView(text);
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// What the downloader needs from the final response's header block.
struct Answer {
  int status = 0;
  std::string contentType;  // lower case, without parameters
  std::optional<int64_t> contentLength;
  std::optional<int64_t> rangeStart;  // from "Content-Range: bytes A-B/T"
  std::optional<int64_t> rangeTotal;
};

// Walks the header block line by line; the first line gives the status and each later one is split
// at its first colon. For "HTTP/1.1 206 Partial Content" the three characters after the first
// space give 206. A header that is repeated takes its last value.
Answer ReadAnswer(std::string_view block) {
  Answer answer;
  size_t pos = 0;
  bool first = true;
  while (pos < block.size()) {
    size_t end = block.find('\n', pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = TrimView(block.substr(pos, end - pos));
    pos = end + 1;
    if (first) {
      first = false;
      size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        answer.status =
            static_cast<int>(ParseCount(line.substr(space + 1, 3)).value_or(0));
      }
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = Lower(TrimView(line.substr(0, colon)));
    std::string_view value = TrimView(line.substr(colon + 1));
    if (name == "content-type") {
      answer.contentType = Lower(TrimView(value.substr(0, value.find(';'))));
    } else if (name == "content-length") {
      answer.contentLength = ParseCount(value);
    } else if (name == "content-range") {
      std::string lower = Lower(value);
      if (lower.rfind("bytes ", 0) != 0) continue;
      std::string_view range = std::string_view(value).substr(6);
      size_t dash = range.find('-');
      size_t slash = range.find('/');
      if (dash == std::string_view::npos || slash == std::string_view::npos)
        continue;
      answer.rangeStart = ParseCount(range.substr(0, dash));
      answer.rangeTotal = ParseCount(range.substr(slash + 1));
    }
  }
  return answer;
}

bool IsMediaType(std::string_view type) {
  if (type.empty()) return true;  // judged by the bytes instead
  if (type.starts_with("audio/") || type.starts_with("video/")) return true;
  for (std::string_view known :
       {"application/octet-stream", "binary/octet-stream", "application/ogg",
        "application/x-flac", "application/flac", "application/mp4",
        "application/x-mpegaudio", "application/force-download",
        "application/download"}) {
    if (type == known) return true;
  }
  return false;
}

// Markup where the song should be: an error page sent as "200 OK" with a
// generic type.
bool LooksLikeMarkup(std::string_view head) {
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head[0])))
    head.remove_prefix(1);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  // Sixteen bytes are enough for the longest prefix tested below, so the rest of the piece is not
  // copied.
  std::string start = Lower(head.substr(0, 16));
  return start.starts_with("<!doctype") || start.starts_with("<html") ||
         start.starts_with("<?xml") || start.starts_with("<head") ||
         start.starts_with("<body") || start.starts_with("{");
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The size of a regular file, or -1 when it is missing or something else; callers clamp that to 0,
// so no part and an empty part are treated alike.
int64_t FileSize(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

// Reads errno as it stands, so it has to run before another call can change it.
std::string ErrnoText() { return std::strerror(errno); }

// A write may take only some of the bytes, so the loop goes on with the remainder and retries
// after a signal. On failure the bytes already written stay in the file.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Why an answer is not taken as the song, judged before any of its bytes
// is kept.
struct Refusal {
  bool startOver = false;  // a 416 to a resume: start over without Range
  DownloadStatus status = DownloadStatus::kHttpError;
  std::string message;
};

// The refusal of the answer `a`, if any; `body` holds its first bytes, or
// nothing when the answer came without a body (never taken then).
std::optional<Refusal> RefuseAnswer(const Answer& a, bool resuming,
                                    std::optional<std::string_view> body) {
  // Must come before the general error check: 416 to a resume says the offset lies outside the
  // served file, so the part is of no use but a fresh request may work. Without a resume, 416 is
  // an ordinary HTTP error.
  if (a.status == 416 && resuming) {
    Refusal start_over;
    start_over.startOver = true;
    return start_over;
  }
  if (a.status >= 400) {
    return Refusal{false, DownloadStatus::kHttpError,
                   "下载失败：HTTP " + std::to_string(a.status)};
  }
  // A missing type is accepted only when the first bytes match a known signature; a generic type
  // such as application/octet-stream only has to avoid looking like markup.
  if (!body || !IsMediaType(a.contentType) || LooksLikeMarkup(*body) ||
      (a.contentType.empty() && ExtensionForContent(*body).empty())) {
    return Refusal{false, DownloadStatus::kNotMedia,
                   std::string(kNotMediaMessage)};
  }
  return std::nullopt;
}

std::string ExistsMessage(const std::string& path) {
  return "文件已存在：" + path + "（--force 可覆盖）";
}

// One attempt: a request (with Range from `offset` when above 0) whose
// body goes to the part file.
struct Attempt {
  Answer answer;
  bool answered = false;  // the header block came
  bool rejected = false;  // the sink refused the answer
  bool restart = false;   // the server ignored Range (or 416): start over
  bool writeFailed = false;
  std::string writeError;
  int fd = -1;
  // Counted in served bytes: those skipped in favour of a head are included and the head itself is
  // not, so the value can be compared with `total`.
  int64_t written = 0;  // in the part file, resumed bytes included
  std::chrono::steady_clock::time_point lastPiece;
  int64_t total = -1;
  // The requested target, or the name chosen on the first piece when the request gave none.
  std::string target;
  // `failure` and `message` reach the result only when `rejected` is set.
  DownloadStatus failure = DownloadStatus::kInterrupted;
  std::string message;
};

}  // namespace

std::string ExtensionForContentType(std::string_view contentType) {
  std::string type =
      Lower(TrimView(contentType.substr(0, contentType.find(';'))));
  struct Row {
    const char* type;
    const char* ext;
  };
  static const Row kRows[] = {
      {"audio/mpeg", "mp3"},    {"audio/mp3", "mp3"},
      {"audio/x-mpeg", "mp3"},  {"audio/flac", "flac"},
      {"audio/x-flac", "flac"}, {"application/x-flac", "flac"},
      {"audio/mp4", "m4a"},     {"audio/x-m4a", "m4a"},
      {"audio/m4a", "m4a"},     {"audio/aac", "aac"},
      {"audio/ogg", "ogg"},     {"application/ogg", "ogg"},
      {"audio/opus", "opus"},   {"audio/wav", "wav"},
      {"audio/x-wav", "wav"},   {"audio/x-ms-wma", "wma"},
      {"video/mp4", "mp4"},     {"video/x-flv", "flv"},
  };
  for (const Row& row : kRows) {
    if (type == row.type) return row.ext;
  }
  // Generic types accepted by IsMediaType, such as application/octet-stream, end here, and the
  // caller turns to the first bytes.
  return std::string();
}

std::string ExtensionForContent(std::string_view head) {
  // Checks the length first, so a head too short for a signature simply does not match.
  auto at = [&](size_t offset, std::string_view magic) {
    return head.size() >= offset + magic.size() &&
           head.substr(offset, magic.size()) == magic;
  };
  if (at(0, "ID3")) return "mp3";
  // The sync is eleven set bits. FF FB passes and has layer bits 01, giving "mp3"; FF F1 passes
  // with 00, giving "aac"; FF D8, a JPEG start, fails because D8 & E0 is C0.
  if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
      (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0) {
    // MPEG audio frame sync; layer bits 00 are ADTS (AAC).
    return (static_cast<unsigned char>(head[1]) & 0x06) == 0 ? "aac" : "mp3";
  }
  if (at(0, "fLaC")) return "flac";
  if (at(0, "OggS")) {
    // The codec name follows the Ogg page header, so a head cut off before it is reported as
    // "ogg".
    return head.find("OpusHead") != std::string_view::npos ? "opus" : "ogg";
  }
  // Audio from the platforms comes in any brand of the MP4 family.
  if (at(4, "ftyp")) return "m4a";
  if (at(0, "RIFF") && at(8, "WAVE")) return "wav";
  if (at(0, "MAC ")) return "ape";
  if (at(0, "FLV")) return "flv";
  return std::string();
}

DownloadResult DownloadToFile(const DownloadRequest& request) {
  DownloadResult result;
  std::string target = request.target;
  auto exists_refusal = [&](const std::string& path) {
    result.status = DownloadStatus::kExists;
    result.target = path;
    result.message = ExistsMessage(path);
    return result;
  };
  // Settled before any request is made; a target named later by `targetFor` gets the same check in
  // the callback.
  if (!target.empty() && !request.force && Exists(target)) {
    return exists_refusal(target);
  }

  // A restart removes the part before going round again, so the second round normally finds
  // nothing to resume and asks for the whole file.
  for (int round = 0; round < 2; ++round) {
    Attempt attempt;
    attempt.target = target;
    // `offset` counts the served bytes the part holds; a head an earlier
    // run wrote stands in for the first `head_skip` of them.
    int64_t offset = 0;
    int64_t head_size = 0, head_skip = 0, skip_left = 0;
    if (!target.empty()) {
      std::string part = target + ".part";
      offset = std::max<int64_t>(FileSize(part), 0);
      if (offset > 0 && request.headOf) {
        if (std::optional<BodyHead> head = request.headOf(part)) {
          // The head is written before any audio, so a part shorter than its head broke off inside
          // it and holds nothing worth resuming.
          if (offset < head->size) {
            ::unlink(part.c_str());
            offset = 0;
          } else {
            head_size = head->size;
            head_skip = head->skip;
            // Turns the part's size into a position in the served file. A part of 5000 bytes with
            // a head of 2000 that replaces 300 served bytes gives 5000 - 2000 + 300 = 3300. A part
            // that broke off while those 300 were being skipped resumes just past them.
            offset = offset - head_size + head_skip;
          }
        }
      }
    }
    result.resumedFrom = offset;

    FetchRequest fetch;
    fetch.url = request.url;
    fetch.timeoutSeconds = request.idleSeconds > 0 ? request.idleSeconds : 30;
    // Identity encoding keeps lengths and ranges in the file's own bytes; with a compressed body
    // the offset taken from the part would not match.
    fetch.extraHeaders = "Accept: */*\r\nAccept-Encoding: identity";
    if (offset > 0) {
      fetch.extraHeaders += "\r\nRange: bytes=" + std::to_string(offset) + "-";
    }
    // The first piece decides whether the answer is taken and opens the part; later pieces are
    // only written. Returning false refuses the rest, with the reason left in `attempt`.
    fetch.onBody = [&](std::string_view piece, const std::string& headers) {
      if (!attempt.answered) {
        attempt.answered = true;
        attempt.answer = ReadAnswer(headers);
        const Answer& a = attempt.answer;
        if (std::optional<Refusal> refusal =
                RefuseAnswer(a, offset > 0, piece)) {
          if (refusal->startOver) {
            attempt.restart = true;
            return false;
          }
          attempt.failure = refusal->status;
          attempt.message = refusal->message;
          attempt.rejected = true;
          return false;
        }
        if (attempt.target.empty()) {
          // The declared type comes first, then the signature, then "mp3" for an audio type that
          // neither identifies.
          std::string ext = ExtensionForContentType(a.contentType);
          if (ext.empty()) ext = ExtensionForContent(piece);
          if (ext.empty()) ext = "mp3";
          attempt.target = request.targetFor ? request.targetFor(ext) : "";
          if (attempt.target.empty()) {
            attempt.failure = DownloadStatus::kFileError;
            attempt.message = "无法确定文件名";
            attempt.rejected = true;
            return false;
          }
          if (!request.force && Exists(attempt.target)) {
            attempt.failure = DownloadStatus::kExists;
            attempt.message = ExistsMessage(attempt.target);
            attempt.rejected = true;
            return false;
          }
          offset = 0;
        }
        // Appending is right only when the served range begins exactly where the part ends. With
        // offset 3300, a 206 starting at 3300 is appended; a 200 carries the whole file, so the
        // part is truncated and filled from the first byte.
        bool resumed = offset > 0 && a.status == 206 && a.rangeStart &&
                       *a.rangeStart == offset;
        if (offset > 0 && !resumed && a.status == 206) {
          // A range we did not ask for: start over without one.
          attempt.restart = true;
          return false;
        }
        int flags =
            O_WRONLY | O_CREAT | O_CLOEXEC | (resumed ? O_APPEND : O_TRUNC);
        std::string part = attempt.target + ".part";
        attempt.fd = ::open(part.c_str(), flags, 0644);
        if (attempt.fd < 0) {
          attempt.failure = DownloadStatus::kFileError;
          attempt.message = "无法写入 " + part + "：" + ErrnoText();
          attempt.rejected = true;
          return false;
        }
        attempt.written = resumed ? offset : 0;
        // The old content is gone, so the resume figures taken from it are cleared. A new head is
        // written before any audio, and `skip_left` then holds back the served bytes it replaces;
        // a resumed part has that skip counted in its offset already.
        if (!resumed) {
          result.resumedFrom = 0;
          head_size = head_skip = 0;
          std::optional<BodyHead> head;
          if (request.headFor) head = request.headFor(piece);
          if (head && !WriteAll(attempt.fd, head->bytes)) {
            attempt.writeFailed = true;
            attempt.writeError = ErrnoText();
            return false;
          }
          if (head) {
            head_size = static_cast<int64_t>(head->bytes.size());
            head_skip = skip_left = head->skip;
          }
        }
        // The Content-Length of a 206 covers only the range, so the range's total is preferred.
        // Without one, the bytes already held are added: 3300 + 6700 = 10000.
        if (a.status == 206 && a.rangeTotal) {
          attempt.total = *a.rangeTotal;
        } else if (a.contentLength) {
          attempt.total = attempt.written + *a.contentLength;
        }
      }
      attempt.lastPiece = std::chrono::steady_clock::now();
      // The skip may span several pieces: with 300 to skip and pieces of 200, the first is dropped
      // whole and the second loses 100. Skipped bytes still count as received, or the final
      // comparison with `total` would fail.
      if (skip_left > 0) {
        size_t n = static_cast<size_t>(
            std::min<int64_t>(skip_left, static_cast<int64_t>(piece.size())));
        piece.remove_prefix(n);
        skip_left -= static_cast<int64_t>(n);
        attempt.written += static_cast<int64_t>(n);
      }
      if (!WriteAll(attempt.fd, piece)) {
        attempt.writeFailed = true;
        attempt.writeError = ErrnoText();
        return false;
      }
      attempt.written += static_cast<int64_t>(piece.size());
      if (request.onProgress)
        request.onProgress(attempt.written, attempt.total);
      return true;
    };

    FetchResult fetched;
    WinHttpFetch(fetch, &fetched);
    bool closed_ok = true;
    // Closing can report a write error that was delayed until then, so its result is kept and
    // checked before the rename.
    if (attempt.fd >= 0) closed_ok = ::close(attempt.fd) == 0;

    // A restart needs an offset above 0, which only a target given in the request can have, so
    // `target` names the right part here.
    if (attempt.restart) {
      ::unlink((target + ".part").c_str());
      continue;
    }
    result.target = attempt.target;
    std::string part = attempt.target + ".part";
    // RefuseAnswer returns a refusal on each path when there is no body, which makes the
    // dereference below valid.
    if (!attempt.answered && !fetched.responseHeaders.empty()) {
      // An answer without a body.
      Refusal refusal = *RefuseAnswer(ReadAnswer(fetched.responseHeaders),
                                      offset > 0, std::nullopt);
      if (refusal.startOver) {
        ::unlink(part.c_str());
        continue;
      }
      result.status = refusal.status;
      result.message = refusal.message;
      // Only a non-media answer removes the part; after an HTTP error it stays for a later resume.
      if (result.status == DownloadStatus::kNotMedia && !target.empty()) {
        ::unlink(part.c_str());
      }
      return result;
    }
    // Has to precede the general case below, which also matches when nothing was answered.
    if (!attempt.answered && fetched.FetchStatus.starts_with("701")) {
      result.status = DownloadStatus::kHttpError;
      result.message = "下载地址无效：" + request.url;
      return result;
    }
    if (!attempt.answered) {
      result.status = DownloadStatus::kUnreachable;
      result.message = "下载失败：" + fetched.FetchStatus;
      result.bytes = std::max<int64_t>(FileSize(part), 0);
      return result;
    }
    if (attempt.rejected) {
      result.status = attempt.failure;
      result.message = attempt.message;
      // A page instead of the song leaves nothing behind, not even an
      // earlier part of the same name.
      if (attempt.failure == DownloadStatus::kNotMedia && !target.empty()) {
        ::unlink(part.c_str());
      }
      return result;
    }
    // The size on disk, head included, unlike `attempt.written`.
    result.bytes = std::max<int64_t>(FileSize(part), 0);
    result.headSize = head_size;
    // Tested before completeness because a failed write also cuts the transfer short and would
    // otherwise be reported as an interruption.
    if (attempt.writeFailed || !closed_ok) {
      result.status = DownloadStatus::kFileError;
      result.message = "无法写入 " + part + "：" +
                       (attempt.writeFailed ? attempt.writeError : ErrnoText());
      return result;
    }
    // When the total is unknown, the fetch's own word that the body ended properly has to do.
    bool complete = fetched.bodyComplete &&
                    (attempt.total < 0 || attempt.written == attempt.total);
    if (!complete) {
      int idle = fetch.timeoutSeconds;
      // Tells an idle timeout from a broken connection by the time since the last piece; this
      // changes only the message, and the part is kept either way.
      bool silent = std::chrono::steady_clock::now() - attempt.lastPiece >=
                    std::chrono::seconds(idle);
      result.status = DownloadStatus::kInterrupted;
      result.message = (silent ? "下载中断：" + std::to_string(idle) +
                                     " 秒没有收到数据（已收到 "
                               : std::string("下载中断（已收到 ")) +
                       std::to_string(attempt.written) +
                       " 字节，再次运行可续传）";
      return result;
    }
    // The target appears only now, whole; without --force an existing file
    // that turned up meanwhile is still left alone.
    int rc = request.force
                 ? ::rename(part.c_str(), attempt.target.c_str())
                 : ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD,
                               attempt.target.c_str(), RENAME_NOREPLACE);
    // The fallback sets EEXIST itself, so an existing target ends in the same refusal as with
    // renameat2.
    if (rc != 0 && !request.force && errno == EINVAL) {
      // A file system without RENAME_NOREPLACE.
      rc = Exists(attempt.target)
               ? (errno = EEXIST, -1)
               : ::rename(part.c_str(), attempt.target.c_str());
    }
    if (rc != 0) {
      if (errno == EEXIST) return exists_refusal(attempt.target);
      result.status = DownloadStatus::kFileError;
      result.message = "无法保存 " + attempt.target + "：" + ErrnoText();
      return result;
    }
    result.status = DownloadStatus::kSaved;
    return result;
  }
  // Reached only when both rounds asked to start over.
  result.status = DownloadStatus::kInterrupted;
  result.message = "下载失败：服务器不接受续传";
  return result;
}

}  // namespace ambertide
