// The meta charset sniffing and the iconv decoding: whatever the bytes, the
// text that comes out is valid UTF-8.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "text/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const char* const kCharsets[] = {"gbk",        "GB2312",    "gb18030",
                                          "big5",       "shift_jis", "utf-8",
                                          "iso-8859-1", "euc-kr",    "utf-16"};
  const char* charset = kCharsets[in.ConsumeIntegralInRange<size_t>(0, 8)];
  std::string bytes = in.ConsumeRemainingBytesAsString();
  std::string sniffed = ambertide::SniffMetaCharset(bytes);
  for (const std::string& name : {std::string(charset), sniffed}) {
    if (auto text = ambertide::DecodeToUtf8(bytes, name)) {
      if (ambertide::SanitizeUtf8(*text) != *text) std::abort();
    }
  }
  return 0;
}
