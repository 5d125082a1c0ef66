// Reading login values out of the cookie a user pasted for a platform.
#ifndef AMBERTIDE_LOOKUPS_USER_COOKIE_H_
#define AMBERTIDE_LOOKUPS_USER_COOKIE_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace ambertide {

// The value of cookie `name` in "a=1; b=2" ("" when absent); the first of
// several with that name.
std::string CookieValue(std::string_view cookies, std::string_view name);

// The value of member `name` in a "k=v&k=v" cookie value (percent escapes
// undone); "" when absent.
std::string CookieMember(std::string_view value, std::string_view name);

// The first non-empty value among `names` in the [cookies] setting of
// `platformKey`.
std::string UserCookieValue(std::string_view platformKey,
                            std::initializer_list<std::string_view> names);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_USER_COOKIE_H_
