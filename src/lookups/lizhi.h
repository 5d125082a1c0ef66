// Lizhi FM (platform 12).
#ifndef AMBERTIDE_LOOKUPS_LIZHI_H_
#define AMBERTIDE_LOOKUPS_LIZHI_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The first voice of the mobile search (only an iPhone browser is served);
// paid voices have no track address.
std::string LizhiLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_LIZHI_H_
