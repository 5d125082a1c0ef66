// Ximalaya (platform 10).
#ifndef AMBERTIDE_LOOKUPS_XIMALAYA_H_
#define AMBERTIDE_LOOKUPS_XIMALAYA_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The first track of the search. Anonymous searches are refused ("risk
// invalid"); the [cookies] ximalaya setting carries a user's own login.
std::string XimalayaLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_XIMALAYA_H_
