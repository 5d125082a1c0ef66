// MergeCookies over any two cookie texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "web/cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string old_cookies = in.ConsumeRandomLengthString(512);
  std::string new_cookies = in.ConsumeRemainingBytesAsString();
  std::string merged = ambertide::MergeCookies(old_cookies, new_cookies);
  if (merged != old_cookies) std::abort();
  ambertide::DeduplicateItems(merged, "; ");
  ambertide::CookieName(merged);
  return 0;
}
