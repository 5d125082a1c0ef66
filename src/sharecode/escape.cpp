/*
 * Turns field values into entity-escaped text and back, so that commas, brackets and markup
 * characters inside a value are not taken for delimiters. EscapeField works in one pass and asks
 * NumericEntityLength at each "&" whether an entity is already there, which keeps it from being
 * escaped twice. UnescapeField applies replacements one after another, so their order matters.
 */
#include "sharecode/escape.h"

#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {
namespace {

// A character XML allows, as a numeric entity may name it.
bool IsXmlCharacter(unsigned long cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

}  // namespace

size_t NumericEntityLength(std::string_view text) {
  // The shortest entity, such as "&#9;", has four characters.
  if (text.size() < 4 || text[0] != '&' || text[1] != '#') return 0;
  bool hex = text[2] == 'x' || text[2] == 'X';
  size_t pos = hex ? 3 : 2;
  size_t start = pos;
  unsigned long value = 0;
  // Eight digits at most keep the value within 32 bits, so it cannot overflow; a ninth digit fails
  // the ";" test below.
  while (pos < text.size() && pos - start < 8) {
    int digit = hex ? HexDigitValue(text[pos])
                    : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0'
                                                            : -1);
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    ++pos;
  }
  if (pos == start || pos >= text.size() || text[pos] != ';') return 0;
  return IsXmlCharacter(value) ? pos + 1 : 0;
}

std::string EscapeField(std::string_view text, bool protectCommas) {
  // Read once per call, so one field never mixes named and numeric forms.
  int mode = OutputMode();
  bool named = mode == 2 || mode == 5;
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '&': {
        // A complete numeric entity already in the value survives, also
        // when it came escaped once ("&amp;#39;").
        std::string_view rest = text.substr(i);
        if (size_t n = NumericEntityLength(rest)) {
          s.append(rest.substr(0, n));
          // The loop's own increment supplies the last step: for "&#39;" n is 5, i moves by 4 and
          // then by 1.
          i += n - 1;
        } else if (StartsWithNoCase(rest, "&amp;#") &&
                   NumericEntityLength(Concat({"&", rest.substr(5, 16)})) >
                       0) {
          // "&" and the entity after "&amp;"; the loop goes on at its "#".
          s.push_back('&');
          // For "&amp;#39;" this skips "amp;", the loop steps to "#", and "#39;" is copied as
          // plain characters, giving "&#39;".
          i += 4;
        } else {
          s.append(named ? "&amp;" : "&#38;");
        }
        break;
      }
      case '<':
        s.append(named ? "&lt;" : "&#60;");
        break;
      case '>':
        s.append(named ? "&gt;" : "&#62;");
        break;
      case '[':
        s.append("&#91;");
        break;
      case ']':
        s.append("&#93;");
        break;
      case ',':
        if (protectCommas) {
          s.append("&#44;");
        } else {
          s.push_back(c);
        }
        break;
      default:
        s.push_back(c);
    }
  }
  return s;
}

std::string UnescapeField(std::string_view text, bool restoreCommas) {
  // Ampersands come first, so a value escaped twice opens fully: "&amp;#91;" becomes "&#91;" and
  // later "[".
  std::string s = ReplaceAllNoCase(text, "&amp;", "&");
  s = ReplaceAll(s, "&#38;", "&");
  s = ReplaceAll(s, "&lt;", "<");
  s = ReplaceAll(s, "&#60;", "<");
  s = ReplaceAll(s, "&gt;", ">");
  s = ReplaceAll(s, "&#62;", ">");
  s = ReplaceAll(s, "&#91;", "[");
  s = ReplaceAll(s, "&#93;", "]");
  s = ReplaceAll(s, "&#39;", "'");
  s = ReplaceAll(s, "&#34;", "\"");
  s = ReplaceAll(s, "&nbsp;", " ");
  // Left as an entity otherwise, so the text can still be split at its commas.
  if (restoreCommas) s = ReplaceAll(s, "&#44;", ",");
  return s;
}

}  // namespace ambertide
