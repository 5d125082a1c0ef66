// The encrypted form NetEase's app interface ("eapi") takes its requests in.
#ifndef AMBERTIDE_LOOKUPS_NETEASE_EAPI_H_
#define AMBERTIDE_LOOKUPS_NETEASE_EAPI_H_

#include <string>
#include <string_view>

namespace ambertide {

// The `params` form value for a request of `path` ("/api/...") with the
// JSON text `body`: the text "<path>-36cd479b6b5-<body>-36cd479b6b5-<md5>"
// (the MD5 hex of "nobody" + path + "use" + body + "md5forencrypt"),
// AES-128-ECB encrypted with `key` (16 bytes) and PKCS#7 padding, as
// upper-case hex. "" when `key` is not 16 bytes long.
std::string EapiParams(std::string_view path, std::string_view body,
                       std::string_view key);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_NETEASE_EAPI_H_
