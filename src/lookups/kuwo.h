// Kuwo (platform 4).
#ifndef AMBERTIDE_LOOKUPS_KUWO_H_
#define AMBERTIDE_LOOKUPS_KUWO_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The r.s search (a single-quoted object literal with HTML entities in its
// values): the first item that is no accompaniment or fragment becomes the
// hit, and with a listing the others follow. The media address comes from
// anti.s at the best tier the item offers within the quality asked for,
// else from the signed mobile form; a hit without a cover asks the artist
// picture service for the song's picture.
std::string KuwoLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_KUWO_H_
