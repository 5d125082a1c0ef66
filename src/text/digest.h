// Message digests that platforms use to sign requests.
#ifndef AMBERTIDE_TEXT_DIGEST_H_
#define AMBERTIDE_TEXT_DIGEST_H_

#include <string>
#include <string_view>

namespace ambertide {

// The MD5 digest of `data` as 32 lower-case hex digits.
std::string Md5Hex(std::string_view data);

// HMAC-MD5 of `data` under `key`, as 32 lower-case hex digits.
std::string HmacMd5Hex(std::string_view key, std::string_view data);

// 32 random lower-case hex digits (a device or client id).
std::string RandomHex32();

}  // namespace ambertide

#endif  // AMBERTIDE_TEXT_DIGEST_H_
