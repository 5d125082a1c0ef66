// 千千音乐 (music.91q.com), the former Baidu Music: a signed search and the
// song's track link.
#ifndef AMBERTIDE_LOOKUPS_QIANQIAN_H_
#define AMBERTIDE_LOOKUPS_QIANQIAN_H_

#include <map>
#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The `sign` of a request: the MD5 hex of its parameters sorted by name and
// joined as raw "name=value" pairs with "&", followed by `secret`.
std::string QianqianSign(const std::map<std::string, std::string>& parameters,
                         std::string_view secret);

std::string QianqianLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_QIANQIAN_H_
