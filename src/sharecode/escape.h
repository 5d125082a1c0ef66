// The entity escapes that keep a field from breaking the comma split of a
// result text and the delimiters of a CQ code.
#ifndef AMBERTIDE_SHARECODE_ESCAPE_H_
#define AMBERTIDE_SHARECODE_ESCAPE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace ambertide {

// The length of the complete numeric entity `text` starts with ("&#39;",
// "&#x1F600;") naming a character XML allows; 0 when it starts with none.
size_t NumericEntityLength(std::string_view text);

// Escapes "&", "<", ">" (named entities in output modes 2 and 5, numeric
// ones otherwise), "[" and "]", and with `protectCommas` also ",". A complete
// numeric entity already in the value (NumericEntityLength) survives, also
// as "&amp;#39;"; any other "&" is escaped.
std::string EscapeField(std::string_view text, bool protectCommas = false);

// Undoes the escapes above and a few common page entities; "&#44;" goes back
// to "," only with `restoreCommas`.
std::string UnescapeField(std::string_view text, bool restoreCommas = false);

}  // namespace ambertide

#endif  // AMBERTIDE_SHARECODE_ESCAPE_H_
