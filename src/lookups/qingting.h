// Qingting FM (platform 11).
#ifndef AMBERTIDE_LOOKUPS_QINGTING_H_
#define AMBERTIDE_LOOKUPS_QINGTING_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The first programme of the app search. Its stream address is signed with
// HMAC-MD5 under the [qingting] sign_key setting; without a key the address
// stays empty.
std::string QingtingLookup(std::string_view keyword, LookupContext& context);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_QINGTING_H_
