// 1ting (platform 7).
#ifndef AMBERTIDE_LOOKUPS_YITING_H_
#define AMBERTIDE_LOOKUPS_YITING_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The old search, as a best effort: the service has shown no life since
// about 2020.
std::string YitingLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_YITING_H_
