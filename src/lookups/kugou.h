// Kugou (platform 5) and the lyrics search (platform 9).
#ifndef AMBERTIDE_LOOKUPS_KUGOU_H_
#define AMBERTIDE_LOOKUPS_KUGOU_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lookups/lookup_context.h"

namespace ambertide {

// The mobile search over HTTPS (ten items; the first that is no
// accompaniment by its own flag or title becomes the hit, the others follow
// when listing). Each listed hit takes its media address, at the best tier
// (sqhash, 320hash, hash) at or below the quality asked for, from the
// first form that gives one: the anonymous mobile play info, the play data
// with the user's cookie, the signed songinfo form with a logged-in cookie,
// the tracker.
std::string KugouLookup(std::string_view keyword, LookupContext& context);

// The LRC text of the first lyrics candidate (lines end in LF), or "" when
// there is none.
std::string KugouLyricsLookup(std::string_view keyword, LookupContext& context);

// The songinfo form's `signature`: the MD5 hex of `secret`, the name=value
// pairs sorted and joined with nothing between, and `secret` again.
std::string KugouSignature(
    const std::vector<std::pair<std::string, std::string>>& parameters,
    std::string_view secret);

// Removes Kugou's <!--KG_TAG_RES_START--> ... <!--KG_TAG_RES_END--> wrapper.
std::string StripKugouWrapper(std::string_view answer);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_KUGOU_H_
