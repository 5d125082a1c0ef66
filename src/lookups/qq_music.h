// QQ Music (platform 0).
#ifndef AMBERTIDE_LOOKUPS_QQ_MUSIC_H_
#define AMBERTIDE_LOOKUPS_QQ_MUSIC_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// With the gateway setting "classic": the classic key and search, and the
// stream address built on the global key. With "auto" (the default): the
// classic search, its old answer form and the mobile gateway search at once,
// the most preferred one with a hit winning, then one POSTed per-song key for
// every quality tier; "musicu": the gateway search and key only. Neither
// offers an address that does not play: a song no tier opens for us is a hit
// with an empty media address and a note saying why.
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
