// Ximalaya (platform 10).
#ifndef AMBERTIDE_LOOKUPS_XIMALAYA_H_
#define AMBERTIDE_LOOKUPS_XIMALAYA_H_

#include <string>
#include <string_view>

#include "lookups/lookup_context.h"

namespace ambertide {

// The track search with the user's own login cookie ([cookies] ximalaya):
// ten items, the first that is no accompaniment or fragment becomes the hit
// and with a listing the others follow. Each listed track's address comes
// from the play page's base information, encrypted ([ximalaya] play_key),
// else from the older audio form. Without a cookie nothing is asked: the
// service refuses anonymous callers, and so does the lookup ("需要登录cookie").
std::string XimalayaLookup(std::string_view keyword, LookupContext& context);

// An address of the base information: URL-safe base64 of AES-128-ECB with
// PKCS#7 padding, under the key given as 32 hex digits. "" when it does not
// decrypt (bad base64, a wrong length or key, bad padding).
std::string DecryptXimalayaAddress(std::string_view encrypted,
                                   std::string_view keyHex);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_XIMALAYA_H_
