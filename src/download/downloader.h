// Downloads one media address to a file: into "NAME.part" beside the
// target, renamed only when complete; a later run resumes the part with
// Range when the server allows it. No Qt; the command line's `get` uses it.
#ifndef AMBERTIDE_DOWNLOAD_DOWNLOADER_H_
#define AMBERTIDE_DOWNLOAD_DOWNLOADER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ambertide {

inline constexpr std::string_view kNotMediaMessage = "不是音频文件";

// Bytes a fresh file starts with in place of the served file's first
// `skip` bytes: an MP3's tag, written before the audio as it arrives rather
// than after it in one more pass over the file.
struct BodyHead {
  std::string bytes;
  int64_t size = 0;  // from headOf: the head's length in the part
  int64_t skip = 0;
};

struct DownloadRequest {
  std::string url;
  // The file to write. Empty: `targetFor` names it once the answer shows
  // the extension (from its content type or its first bytes).
  std::string target;
  std::function<std::string(std::string_view extension)> targetFor;
  bool force = false;  // replace an existing target
  // The transfer ends when no byte has come for this long.
  int idleSeconds = 30;
  // The head for a fresh file, chosen from the answer's first bytes
  // (nullopt: the file as served).
  std::function<std::optional<BodyHead>(std::string_view first)> headFor;
  // The head an earlier run put at the start of a part (its `size` and
  // `skip`); nullopt when it has none.
  std::function<std::optional<BodyHead>(const std::string& part)> headOf;
  // Called as bytes arrive: the served bytes so far (with a resumed part)
  // and the full size, -1 when unknown.
  std::function<void(int64_t received, int64_t total)> onProgress;
};

enum class DownloadStatus {
  kSaved,
  kExists,       // the target is there and `force` is off
  kNotMedia,     // the answer is a page or another non-media type
  kHttpError,    // a status of 400 or more, or an unusable address
  kInterrupted,  // broke off or timed out; the part stays for a resume
  kUnreachable,  // no answer at all
  kFileError,    // the part or the target could not be written
};

struct DownloadResult {
  DownloadStatus status = DownloadStatus::kInterrupted;
  std::string target;       // the file (saved, or the one the part is for)
  std::string message;      // one line for the user; "" when saved
  int64_t bytes = 0;        // the file's size when saved, else the part's
  int64_t resumedFrom = 0;  // the served bytes a resume started from
  int64_t headSize = 0;     // the head the file starts with (0: none)
};

DownloadResult DownloadToFile(const DownloadRequest& request);

// "mp3", "flac", ... for a media content type, else "".
std::string ExtensionForContentType(std::string_view contentType);
// The same from a file's first bytes ("" when they name no known format).
std::string ExtensionForContent(std::string_view head);

}  // namespace ambertide

#endif  // AMBERTIDE_DOWNLOAD_DOWNLOADER_H_
