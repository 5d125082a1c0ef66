// The reading of a raw response header block (status, Set-Cookie, Location).
#include "web/response_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ambertide::ReadResponseHeaders(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
