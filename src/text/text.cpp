/*
 * Byte-level helpers that search, replace, split, trim, encode and read numbers, with no state
 * kept between calls. Inputs come in as views and text results are newly built strings, except
 * that the code point writer appends to its caller's string. The two replace functions run one
 * shared loop and differ only in the search they pass to it. Case folding touches ASCII letters
 * only, so the bytes of multi-byte UTF-8 characters must match exactly.
 */
#include "text/text.h"

#include <limits>

namespace ambertide {

std::string Concat(std::initializer_list<std::string_view> pieces) {
  // The sizes are summed first so that the appends need no reallocation.
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
}

// `find` returns the next hit at or after a position, or npos. The search resumes behind the hit
// in the source text, so inserted text is never matched again: replacing "aa" by "b" in "aaa"
// gives "ba".
template <typename Finder>
std::string ReplaceWith(std::string_view text, std::string_view from,
                        std::string_view to, Finder find) {
  // An empty pattern would match without moving `pos`, and the loop would not end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t hit = find(text, from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' ||
         c == '\v';
}

}  // namespace

std::string UrlEncode(std::string_view text, bool escapeAll) {
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned, so that the shift below gives an index from 0 to 15 even for bytes of 0x80 and
  // above.
  for (unsigned char c : text) {
    if (!escapeAll && IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 0x0F]);
    }
  }
  return out;
}

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text; a "%4" at the very end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexDigitValue(text[i + 1]);
      int lo = HexDigitValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from,
                       std::string_view to) {
  return ReplaceWith(text, from, to,
                     [](std::string_view t, std::string_view f, size_t p) {
                       return t.find(f, p);
                     });
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from,
                             std::string_view to) {
  return ReplaceWith(text, from, to,
                     [](std::string_view t, std::string_view f, size_t p) {
                       return FindNoCase(t, f, p);
                     });
}

size_t FindNoCase(std::string_view haystack, std::string_view needle,
                  size_t from) {
  // An empty needle matches at `from` itself, the end of the haystack included, as string_view's
  // own find does.
  if (needle.empty()) return from <= haystack.size() ? from : haystack.npos;
  if (haystack.size() < needle.size()) return haystack.npos;
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    size_t j = 0;
    while (j < needle.size() &&
           LowerAscii(haystack[i + j]) == LowerAscii(needle[j])) {
      ++j;
    }
    if (j == needle.size()) return i;
  }
  return haystack.npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string TextLeftOf(std::string_view text, std::string_view marker) {
  size_t pos = text.find(marker);
  if (pos == text.npos) return std::string();
  return std::string(text.substr(0, pos));
}

std::string TextBetween(std::string_view text, std::string_view left,
                        std::string_view right) {
  size_t start = text.find(left);
  if (start == text.npos) return std::string();
  // Searching for `right` behind `left` lets both markers be the same, such as a pair of quotes.
  start += left.size();
  size_t end = text.find(right, start);
  if (end == text.npos) return std::string();
  return std::string(text.substr(start, end - start));
}

std::string TrimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string TrimWhitespace(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsAsciiSpace(text[b])) ++b;
  while (e > b && IsAsciiSpace(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::vector<std::string> SplitAll(std::string_view text,
                                  std::string_view separator) {
  std::vector<std::string> pieces;
  // An empty separator would be found again and again without advancing.
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(separator, pos);
    if (hit == text.npos) {
      // The rest is added even when empty: "a;" split at ";" gives "a" and "", and an empty text
      // gives one empty piece.
      pieces.emplace_back(text.substr(pos));
      return pieces;
    }
    pieces.emplace_back(text.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
}

std::string JoinTexts(const std::vector<std::string>& pieces,
                      std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out.append(separator);
    out.append(pieces[i]);
  }
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(char32_t cp, std::string& out) {
  // The lead byte holds the top bits and each byte after it six more. U+00E9 becomes 0xC3 0xA9,
  // since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::optional<std::string> Base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned buffer = 0;
  int bits = 0;
  size_t symbols = 0;
  size_t padding = 0;
  for (char c : text) {
    if (IsAsciiSpace(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = value(c);
    // After the first "=" only more padding or white space may follow.
    if (v < 0 || padding > 0) return std::nullopt;
    // Six bits enter at the bottom, and a byte is taken as soon as eight are waiting. For "QU",
    // the values 16 and 20 give 0x414: the upper eight bits are 0x41 ("A") and four bits wait for
    // the next symbol. Bits already taken are masked off when the next byte is read.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    ++symbols;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // A single symbol beyond the full groups carries six bits, too few for a byte.
  if (symbols % 4 == 1 || padding > 2) return std::nullopt;
  return out;
}

long long LeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsAsciiSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr long long kMax = std::numeric_limits<long long>::max();
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // Tested before multiplying, because signed overflow is undefined. The largest 64-bit value
    // ends in 7, so with `value` at kMax / 10 a digit 7 still passes and an 8 saturates. The
    // negative limit is -kMax.
    if (value > (kMax - digit) / 10) return negative ? -kMax : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace ambertide
