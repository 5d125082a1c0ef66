// Merging the cookies a response set into the cookie text of the request.
#ifndef AMBERTIDE_WEB_COOKIES_H_
#define AMBERTIDE_WEB_COOKIES_H_

#include <string>
#include <string_view>

namespace ambertide {

// The name of a "name=value" item: the text before its first "=", trimmed of
// blanks; an item without "=" has an empty name.
std::string CookieName(std::string_view item);

// Splits at `separator`, drops every item equal to an earlier one and joins
// the rest again with `separator` (no trailing separator).
std::string DeduplicateItems(std::string_view text, std::string_view separator);

// The response's cookies in the order they were set, then the old cookies
// the response did not set again; items ending in "=deleted" are dropped.
// Both arguments are updated as callers of the original interface expect:
// `oldCookies` receives the result, `newCookies` its trimmed form.
std::string MergeCookies(std::string& oldCookies, std::string& newCookies);

}  // namespace ambertide

#endif  // AMBERTIDE_WEB_COOKIES_H_
