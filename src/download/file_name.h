// The name a saved song gets, shared by the window's 保存 and the command
// line's `get`.
#ifndef AMBERTIDE_DOWNLOAD_FILE_NAME_H_
#define AMBERTIDE_DOWNLOAD_FILE_NAME_H_

#include <string>
#include <string_view>

namespace ambertide {

inline constexpr size_t kMaxFileNameBytes = 200;

// "title - singer.ext", the extension taken from `fileName` (the last part
// of the address, or a name the server suggested), whose own base name
// stands in when title and singer are both empty. "/" and control
// characters are dropped, surrounding spaces trimmed, and the base name is
// cut (at a character boundary) so that the whole stays within
// kMaxFileNameBytes. Returns "" when nothing usable is left (an empty name,
// "." or "..").
std::string SaveFileName(std::string_view title, std::string_view singer,
                         std::string_view fileName);

// The last path segment of an address, without its query or fragment.
std::string AddressFileName(std::string_view url);

// The extension (lower case, no dot) of `fileName` when it is one a song
// comes in ("mp3", "flac", "m4a", ...), else "".
std::string MediaExtension(std::string_view fileName);

}  // namespace ambertide

#endif  // AMBERTIDE_DOWNLOAD_FILE_NAME_H_
