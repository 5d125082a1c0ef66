// Downloads one media address to a file: into "NAME.part" beside the
// target, renamed only when complete; a later run resumes the part with
// Range when the server allows it. No Qt; the command line's `get` uses it.
#ifndef AMBERTIDE_DOWNLOAD_DOWNLOADER_H_
#define AMBERTIDE_DOWNLOAD_DOWNLOADER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ambertide {

inline constexpr std::string_view kNotMediaMessage = "不是音频文件";

struct DownloadRequest {
  std::string url;
  // The file to write. Empty: `targetFor` names it once the answer shows
  // the extension (from its content type or its first bytes).
  std::string target;
  std::function<std::string(std::string_view extension)> targetFor;
  bool force = false;  // replace an existing target
  // The transfer ends when no byte has come for this long.
  int idleSeconds = 30;
  // Called as bytes arrive: everything in the file so far (with a resumed
  // part) and the full size, -1 when unknown.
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
  int64_t resumedFrom = 0;  // the part's size a resume started from
  std::string contentType;
};

DownloadResult DownloadToFile(const DownloadRequest& request);

// "mp3", "flac", ... for a media content type, else "".
std::string ExtensionForContentType(std::string_view contentType);
// The same from a file's first bytes ("" when they name no known format).
std::string ExtensionForContent(std::string_view head);

}  // namespace ambertide

#endif  // AMBERTIDE_DOWNLOAD_DOWNLOADER_H_
