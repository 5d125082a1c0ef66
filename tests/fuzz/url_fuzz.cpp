// UrlDecode over any text, and UrlDecode(UrlEncode(x)) == x.
#include <cstdlib>

#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ambertide::UrlDecode(text);
  for (bool all : {false, true}) {
    if (ambertide::UrlDecode(ambertide::UrlEncode(text, all)) != text)
      std::abort();
  }
  return 0;
}
