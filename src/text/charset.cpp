#include "text/charset.h"

#include <errno.h>
#include <iconv.h>

#include "text/text.h"

namespace ambertide {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string IconvName(std::string_view charset) {
  std::string name = TrimWhitespace(charset);
  if (EqualsNoCase(name, "gbk") || EqualsNoCase(name, "gb2312") ||
      EqualsNoCase(name, "gb18030") || EqualsNoCase(name, "cp936") ||
      EqualsNoCase(name, "x-gbk")) {
    return "GB18030";
  }
  return name;
}

class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts everything; on a sequence it cannot convert it writes
  // `replacement`, skips one input byte and goes on.
  std::string Run(std::string_view input, std::string_view replacement) {
    std::string out;
    out.reserve(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    char buffer[4096];
    while (in_left > 0) {
      char* dst = buffer;
      size_t dst_left = sizeof(buffer);
      size_t rc = iconv(handle_, &in, &in_left, &dst, &dst_left);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut off at the end).
      out.append(replacement);
      ++in;
      --in_left;
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    size_t dst_left = sizeof(buffer);
    iconv(handle_, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    return out;
  }

 private:
  iconv_t handle_;
};

// Length of the valid UTF-8 sequence at `p`, or 0 when it is invalid.
size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len;
  unsigned min;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, min = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, min = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (left < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// How many bytes of `page` the charset sniff reads: its first 1024
// characters, where a character is a UTF-8 lead byte with at most three
// continuation bytes and any other byte counts on its own, so the window is
// never more than 4096 bytes whatever the bytes are.
size_t SniffWindowBytes(std::string_view page) {
  constexpr size_t kCharacters = 1024;
  size_t end = 0;
  size_t count = 0;
  while (end < page.size() && count < kCharacters) {
    ++end;
    size_t continuation = 0;
    while (end < page.size() && continuation < 3 &&
           (static_cast<unsigned char>(page[end]) & 0xC0) == 0x80) {
      ++end;
      ++continuation;
    }
    ++count;
  }
  return end;
}

// ASCII letters, digits and '_', as a regular expression's \w has them.
bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_';
}

// The charset name that starts at `at` (after "charset="): one optional
// non-word character (a quote), then word characters and '-'; "" when
// there are none. A leading '-' counts as the optional character when a
// name follows it.
std::string CharsetNameAt(std::string_view line, size_t at) {
  auto name_end = [&line](size_t from) {
    size_t end = from;
    while (end < line.size() && (IsWordByte(line[end]) || line[end] == '-')) {
      ++end;
    }
    return end;
  };
  if (at < line.size() && !IsWordByte(line[at])) {
    size_t end = name_end(at + 1);
    if (end > at + 1) return std::string(line.substr(at + 1, end - at - 1));
  }
  size_t end = name_end(at);
  return std::string(line.substr(at, end - at));
}

}  // namespace

std::optional<std::string> DecodeToUtf8(std::string_view bytes,
                                        std::string_view charset) {
  Converter converter("UTF-8", IconvName(charset));
  if (!converter.ok()) return std::nullopt;
  // iconv lets some invalid forms through (code points past U+10FFFF);
  // what comes out is always valid UTF-8.
  return SanitizeUtf8(converter.Run(bytes, kReplacement));
}

std::optional<std::string> EncodeFromUtf8(std::string_view text,
                                          std::string_view charset) {
  Converter converter(IconvName(charset), "UTF-8");
  if (!converter.ok()) return std::nullopt;
  return converter.Run(text, "?");
}

bool IsUtf8CharsetName(std::string_view charset) {
  return EqualsNoCase(charset, "utf-8") || EqualsNoCase(charset, "utf8");
}

std::string SniffMetaCharset(std::string_view page) {
  std::string_view window = page.substr(0, SniffWindowBytes(page));
  // Looks for `<meta`, then (on the same line, past at least one more
  // character) `charset=`, an optional non-word character such as a quote,
  // and the name in word characters and '-'. A meta tag whose line names no
  // charset lets the next line's tag try; a later tag on the same line could
  // only see the `charset=` places the first one already tried.
  size_t from = 0;
  while (from < window.size()) {
    size_t meta = window.find("<meta", from);
    if (meta == window.npos) break;
    size_t line_end = window.find_first_of("\r\n", meta + 5);
    if (line_end == window.npos) line_end = window.size();
    std::string_view line = window.substr(0, line_end);
    size_t at = meta + 6;
    while (at < line.size()) {
      size_t found = line.find("charset=", at);
      if (found == line.npos) break;
      std::string name = CharsetNameAt(window, found + 8);
      if (!name.empty()) return name;
      at = found + 1;
    }
    from = line_end + 1;
  }
  return std::string();
}

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    size_t len = Utf8SequenceLength(p + i, text.size() - i);
    if (len == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace ambertide
