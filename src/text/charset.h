// Conversion between UTF-8 and the other charsets that web pages declare.
#ifndef AMBERTIDE_TEXT_CHARSET_H_
#define AMBERTIDE_TEXT_CHARSET_H_

#include <optional>
#include <string>
#include <string_view>

namespace ambertide {

// Decodes `bytes` from `charset` (any name iconv knows; GBK, GB2312 and
// GB18030 all decode as GB18030) into UTF-8. A byte sequence that does not
// decode becomes U+FFFD. Returns nullopt when the charset is unknown.
std::optional<std::string> DecodeToUtf8(std::string_view bytes,
                                        std::string_view charset);

// Encodes UTF-8 `text` into `charset`; characters the charset lacks and
// invalid input bytes become "?". Returns nullopt for an unknown charset.
std::optional<std::string> EncodeFromUtf8(std::string_view text,
                                          std::string_view charset);

// True for the names that mean UTF-8 ("utf-8", "utf8", any case).
bool IsUtf8CharsetName(std::string_view charset);

// Finds the charset a page declares in a meta tag within its first 1024
// characters; empty when there is none.
std::string SniffMetaCharset(std::string_view page);

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

}  // namespace ambertide

#endif  // AMBERTIDE_TEXT_CHARSET_H_
