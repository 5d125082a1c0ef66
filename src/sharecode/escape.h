// The entity escapes that keep a field from breaking the comma split of a
// result text and the delimiters of a CQ code.
#ifndef AMBERTIDE_SHARECODE_ESCAPE_H_
#define AMBERTIDE_SHARECODE_ESCAPE_H_

#include <string>
#include <string_view>

namespace ambertide {

// Stands in for "&#" while the other escapes run, so that numeric entities
// already in a value survive.
inline constexpr std::string_view kEntityPlaceholder = "￥4￥4￥";

// Escapes "&", "<", ">" (named entities in output modes 2 and 5, numeric
// ones otherwise), "[" and "]", and with `protectCommas` also ",".
std::string EscapeField(std::string_view text, bool protectCommas = false);

// Undoes the escapes above and a few common page entities; "&#44;" goes back
// to "," only with `restoreCommas`.
std::string UnescapeField(std::string_view text, bool restoreCommas = false);

}  // namespace ambertide

#endif  // AMBERTIDE_SHARECODE_ESCAPE_H_
