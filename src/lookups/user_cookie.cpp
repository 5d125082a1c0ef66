#include "lookups/user_cookie.h"

#include "config/settings.h"
#include "text/text.h"

namespace ambertide {
namespace {

// The value after "name=" in a list split at `separator`.
std::string ListValue(std::string_view list, char separator,
                      std::string_view name) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(separator, start);
    if (end == list.npos) end = list.size();
    std::string item = TrimWhitespace(list.substr(start, end - start));
    size_t eq = item.find('=');
    if (eq != item.npos && TrimWhitespace(item.substr(0, eq)) == name) {
      return TrimWhitespace(item.substr(eq + 1));
    }
    start = end + 1;
  }
  return std::string();
}

}  // namespace

std::string CookieValue(std::string_view cookies, std::string_view name) {
  return ListValue(cookies, ';', name);
}

std::string CookieMember(std::string_view value, std::string_view name) {
  return UrlDecode(ListValue(value, '&', name));
}

std::string UserCookieValue(std::string_view platformKey,
                            std::initializer_list<std::string_view> names) {
  std::string cookies = Setting("cookies", platformKey);
  for (std::string_view name : names) {
    std::string value = CookieValue(cookies, name);
    if (!value.empty()) return value;
  }
  return std::string();
}

}  // namespace ambertide
