// Migu (platform 8).
#ifndef AMBERTIDE_LOOKUPS_MIGU_H_
#define AMBERTIDE_LOOKUPS_MIGU_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The PC search; the listen address (it answers only from mainland China)
// at the asked tone, else at the standard one.
std::string MiguLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_MIGU_H_
