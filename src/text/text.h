// Small text helpers shared by every subsystem. Texts are UTF-8 byte
// strings; none of these functions validates or drops bytes.
#ifndef AMBERTIDE_TEXT_TEXT_H_
#define AMBERTIDE_TEXT_TEXT_H_

#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

// Percent-encodes the bytes of `text`. Letters, digits and "-_.~" stay as they
// are unless `escapeAll` is set, in which case every byte becomes "%XX".
std::string UrlEncode(std::string_view text, bool escapeAll = false);

// Decodes every valid "%XX" sequence. "+" and a "%" not followed by two hex
// digits stay as they are; the decoded bytes are kept even when they do not
// form valid UTF-8.
std::string UrlDecode(std::string_view text);

// Replaces every occurrence of `from`, scanning left to right without
// rescanning replaced text. An empty `from` leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from,
                       std::string_view to);
// The same with ASCII letters compared without regard to case.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from,
                             std::string_view to);

// Position of `needle` in `haystack` with ASCII case ignored, or npos.
size_t FindNoCase(std::string_view haystack, std::string_view needle,
                  size_t from = 0);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// The text before the first `marker`; empty when the marker is absent.
std::string TextLeftOf(std::string_view text, std::string_view marker);
// The text between the first `left` and the first `right` after it; empty
// when either is absent.
std::string TextBetween(std::string_view text, std::string_view left,
                        std::string_view right);

// Removes blanks (spaces only) from both ends.
std::string TrimBlanks(std::string_view text);
// Removes ASCII white space (space, tab, CR, LF, FF, VT) from both ends.
std::string TrimWhitespace(std::string_view text);

// Splits at every `separator`, keeping empty pieces (also the last one).
std::vector<std::string> SplitAll(std::string_view text,
                                  std::string_view separator);

// The pieces one after the other, appended into one string (GCC 12 at -O3
// warns falsely on some chains of `"literal" + std::string(...)`).
std::string Concat(std::initializer_list<std::string_view> pieces);

// Joins `pieces` with `separator` between them.
std::string JoinTexts(const std::vector<std::string>& pieces,
                      std::string_view separator);

// The value of a hex digit, or -1 for any other character.
int HexDigitValue(char c);

// Appends the UTF-8 form of code point `cp` (a lone surrogate keeps the
// same three-byte form).
void AppendUtf8(char32_t cp, std::string& out);

// Decodes standard base64 (white space inside is skipped); nullopt when the
// text holds anything else or stops in the middle of a group.
std::optional<std::string> Base64Decode(std::string_view text);

// Reads the leading decimal digits (after optional blanks and a sign) as an
// integer; no digits give 0. Saturates instead of overflowing.
long long LeadingInteger(std::string_view text);

}  // namespace ambertide

#endif  // AMBERTIDE_TEXT_TEXT_H_
