// Kugou (platform 5) and the lyrics search (platform 9).
#ifndef AMBERTIDE_LOOKUPS_KUGOU_H_
#define AMBERTIDE_LOOKUPS_KUGOU_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The first hit of the mobile search, completed by the play data (media
// address, cover, names); when the play data refuses (a verification
// demand), the tracker's address.
std::string KugouLookup(std::string_view keyword, LookupContext& context);

// The LRC text of the first lyrics candidate (lines end in LF), or "" when
// there is none.
std::string KugouLyricsLookup(std::string_view keyword, LookupContext& context);

// Removes Kugou's <!--KG_TAG_RES_START--> ... <!--KG_TAG_RES_END--> wrapper.
std::string StripKugouWrapper(std::string_view answer);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_KUGOU_H_
