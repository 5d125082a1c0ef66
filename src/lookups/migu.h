// Migu (platform 8).
#ifndef AMBERTIDE_LOOKUPS_MIGU_H_
#define AMBERTIDE_LOOKUPS_MIGU_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The first hit of the mobile search; the media address from the listen
// service (playback works only from mainland China), else the hit's preview.
std::string MiguLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_MIGU_H_
