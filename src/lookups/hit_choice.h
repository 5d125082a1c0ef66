// Which item of a platform's ranked answer becomes "the" hit, and how many
// items a search asks for.
#ifndef AMBERTIDE_LOOKUPS_HIT_CHOICE_H_
#define AMBERTIDE_LOOKUPS_HIT_CHOICE_H_

#include <string>
#include <string_view>
#include <vector>

#include "lookups/lookup_context.h"

namespace ambertide {

// The most hits a search lists, and the highest rank a request names.
inline constexpr int kMaxListCount = 30;

// True when `title` marks a track nobody means by the plain keyword: an
// accompaniment, an instrumental, a ringtone or a fragment. A keyword that
// names the mark itself ("晴天 伴奏") asks for such a track, so it is not one.
bool IsSideTrack(std::string_view title, std::string_view keyword);

// The index of the first item that is not a side track (or whose platform
// flag does not mark it so: `flagged[i]`, when given); 0 when every item is
// one, when there are none, or when skipping is off (the options, or
// [search] skip_accompaniment = false).
size_t ChooseHitIndex(const std::vector<std::string>& titles,
                      std::string_view keyword, const LookupContext& context,
                      const std::vector<bool>& flagged = {});

// How many items a search that lists asks for: max(listCount, 10).
int SearchItemCount(const LookupOptions& options);

// The indexes of the items to report, in order: the chosen hit first, then
// the others in the platform's order, at most max(listCount, 1) of them.
std::vector<size_t> ListedItems(size_t itemCount, size_t chosen,
                                const LookupOptions& options);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_HIT_CHOICE_H_
