#include "sharecode/escape.h"

#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {

std::string EscapeField(std::string_view text, bool protectCommas) {
  std::string s = ReplaceAll(text, "&#", kEntityPlaceholder);
  s = ReplaceAllNoCase(s, "&amp;#", kEntityPlaceholder);
  int mode = OutputMode();
  if (mode == 2 || mode == 5) {
    s = ReplaceAll(s, "&", "&amp;");
    s = ReplaceAll(s, "<", "&lt;");
    s = ReplaceAll(s, ">", "&gt;");
  } else {
    s = ReplaceAll(s, "&", "&#38;");
    s = ReplaceAll(s, "<", "&#60;");
    s = ReplaceAll(s, ">", "&#62;");
  }
  s = ReplaceAll(s, "[", "&#91;");
  s = ReplaceAll(s, "]", "&#93;");
  s = ReplaceAll(s, kEntityPlaceholder, "&#");
  if (protectCommas) s = ReplaceAll(s, ",", "&#44;");
  return s;
}

std::string UnescapeField(std::string_view text, bool restoreCommas) {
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
  if (restoreCommas) s = ReplaceAll(s, "&#44;", ",");
  return s;
}

}  // namespace ambertide
