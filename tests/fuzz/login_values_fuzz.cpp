// The readers of login values and protected addresses: the cookie readers,
// the Qingting deep link and the Ximalaya address decryption, on any bytes.
#include <cstdlib>
#include <string>
#include <string_view>

#include "lookups/qingting.h"
#include "lookups/user_cookie.h"
#include "lookups/ximalaya.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string value = ambertide::CookieValue(text, "token");
  ambertide::CookieMember(value.empty() ? text : value, "t");
  auto [channel, program] = ambertide::QingtingLinkIds(text);
  // Both ids or neither, and only digits.
  if (channel.empty() != program.empty() ||
      channel.find_first_not_of("0123456789") != std::string::npos ||
      program.find_first_not_of("0123456789") != std::string::npos) {
    std::abort();
  }
  std::string plain = ambertide::DecryptXimalayaAddress(
      text, "aaad3e4fd540b0f79dca95606e72bf93");
  // A decrypted text is never longer than the bytes it came from.
  if (plain.size() > size) std::abort();
  return 0;
}
