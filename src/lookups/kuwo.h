// Kuwo (platform 4).
#ifndef AMBERTIDE_LOOKUPS_KUWO_H_
#define AMBERTIDE_LOOKUPS_KUWO_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The first hit of the r.s search (a single-quoted object literal with HTML
// entities in its values); the media address from anti.s.
std::string KuwoLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_KUWO_H_
