#include "download/file_name.h"

#include <algorithm>
#include <cctype>

#include "text/text.h"

namespace ambertide {
namespace {

// Splits "name.ext" at its last dot; a leading dot starts no extension.
void SplitName(std::string_view name, std::string_view* base,
               std::string_view* suffix) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    *base = name;
    *suffix = {};
    return;
  }
  *base = name.substr(0, dot);
  *suffix = name.substr(dot + 1);
}

// The length of the UTF-8 sequence starting with `lead` (1 for a stray
// byte, so that broken text is still walked byte by byte).
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Drops "/" and control characters: C0, DEL and the C1 range (U+0080 to
// U+009F, encoded C2 80..C2 9F).
std::string Clean(std::string_view text) {
  std::string clean;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = std::min(SequenceLength(c), text.size() - i);
    bool control =
        c < 0x20 || c == 0x7F || c == '/' ||
        (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    if (!control) clean.append(text.substr(i, n));
    i += n;
  }
  return clean;
}

// The longest prefix of `text` within `limit` bytes that ends on a
// character boundary.
std::string CutAt(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = 0;
  while (end < text.size()) {
    size_t n = SequenceLength(static_cast<unsigned char>(text[end]));
    if (end + n > limit) break;
    end += n;
  }
  return text.substr(0, end);
}

}  // namespace

std::string SaveFileName(std::string_view title, std::string_view singer,
                         std::string_view fileName) {
  std::string_view file_base, file_suffix;
  SplitName(fileName, &file_base, &file_suffix);
  std::string base(title);
  if (!singer.empty()) {
    base =
        base.empty() ? std::string(singer) : base + " - " + std::string(singer);
  }
  if (base.empty()) base = std::string(file_base);
  std::string suffix = Clean(file_suffix);
  base = TrimBlanks(Clean(base));
  if (!suffix.empty()) {
    if (suffix.size() + 1 >= kMaxFileNameBytes) return std::string();
    base = TrimBlanks(CutAt(base, kMaxFileNameBytes - suffix.size() - 1));
  } else {
    base = TrimBlanks(CutAt(base, kMaxFileNameBytes));
  }
  std::string name = suffix.empty() ? base : base + "." + suffix;
  if (base.empty() || name == "." || name == ".." ||
      std::all_of(base.begin(), base.end(), [](char c) { return c == '.'; })) {
    return std::string();
  }
  return name;
}

std::string AddressFileName(std::string_view url) {
  size_t scheme = url.find("://");
  std::string_view rest =
      scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::string();
  rest = rest.substr(slash);
  return std::string(rest.substr(rest.rfind('/') + 1));
}

std::string MediaExtension(std::string_view fileName) {
  std::string_view base, suffix;
  SplitName(fileName, &base, &suffix);
  std::string ext(suffix);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  for (const char* known : {"mp3", "flac", "m4a", "mp4", "aac", "ogg", "opus",
                            "wav", "ape", "wma", "m4v", "flv"}) {
    if (ext == known) return ext;
  }
  return std::string();
}

}  // namespace ambertide
