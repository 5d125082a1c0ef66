// QQ Music (platform 0).
#ifndef AMBERTIDE_LOOKUPS_QQ_MUSIC_H_
#define AMBERTIDE_LOOKUPS_QQ_MUSIC_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The classic interface first; with the gateway setting "auto" (the
// default) the musicu gateway when the classic search finds nothing, and the
// gateway's per-song key for the media address when it opens one.
// answerKind 0: the result text of the first hit, or EmptyResultMessage().
// 1: only the hit's 24 kbps stream address; 2: only its numeric song id.
std::string QqMusicLookup(std::string_view keyword, LookupContext& context,
                          int answerKind = 0);

// Which QQ interface the lookup uses, overriding the [qq] gateway setting
// ("auto", "classic" or "musicu"; empty: the setting).
void SetQqGatewayOverride(std::string_view gateway);
bool IsQqGatewayName(std::string_view name);

// The current Unix time in milliseconds as 13 digits, or its first ten
// characters (the seconds) with `tenDigits`.
std::string UnixTimeText(bool tenDigits);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_QQ_MUSIC_H_
