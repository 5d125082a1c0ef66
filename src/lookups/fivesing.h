// 5sing (platform 6).
#ifndef AMBERTIDE_LOOKUPS_FIVESING_H_
#define AMBERTIDE_LOOKUPS_FIVESING_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The first hit of the site search (its names carry <em> tags); the media
// address by song id and type ("yc", "fc" or "bz": an id is unique only
// with its type).
std::string FivesingLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_FIVESING_H_
