// Qingting FM (platform 11).
#ifndef AMBERTIDE_LOOKUPS_QINGTING_H_
#define AMBERTIDE_LOOKUPS_QINGTING_H_

#include <string>
#include <string_view>
#include <utility>

#include "lookups/lookup_context.h"

namespace ambertide {

// The app search: the programmes of the list that holds the first item
// naming one (by `channel_id`/`program_id`, or by its `url` deep link); the
// first that is no accompaniment or fragment becomes the hit and with a
// listing the others follow. The stream address is signed with HMAC-MD5
// under the [qingting] sign_key setting and wants the login values
// (`access_token`, `qingting_id`) of the user's cookie; without them the
// hits keep an empty address and their note says why.
std::string QingtingLookup(std::string_view keyword, LookupContext& context);

// The channel and programme ids of a deep link (".../channels/<ch>/
// programs/<pg>", "vchannels" too); two empty texts when it names none.
std::pair<std::string, std::string> QingtingLinkIds(std::string_view url);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_QINGTING_H_
