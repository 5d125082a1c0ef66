// NetEase Cloud Music (platform 1).
#ifndef AMBERTIDE_LOOKUPS_NETEASE_H_
#define AMBERTIDE_LOOKUPS_NETEASE_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The first song of the open web search. Its cover comes from the search
// answer when it names one, else from the song detail; the media address is
// the "outer" address, which redirects to the file (VIP songs fail there).
std::string NeteaseLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_NETEASE_H_
