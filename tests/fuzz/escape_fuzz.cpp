// EscapeField and UnescapeField in every output mode, and the law that
// unescaping gives back a text that holds no entity.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "sharecode/escape.h"
#include "sharecode/process_values.h"

namespace {

// "&#..." or "&name" could be taken for an entity already there.
bool LooksLikeEntity(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    char next = text[i + 1];
    if (next == '#' || (next >= 'a' && next <= 'z') ||
        (next >= 'A' && next <= 'Z')) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  int mode = in.ConsumeIntegralInRange(0, 6);
  bool commas = in.ConsumeBool();
  std::string text = in.ConsumeRemainingBytesAsString();
  ambertide::SetOutputMode(mode);
  std::string escaped = ambertide::EscapeField(text, commas);
  std::string back = ambertide::UnescapeField(escaped, commas);
  ambertide::UnescapeField(text, !commas);
  if (!LooksLikeEntity(text) && back != text) std::abort();
  if (commas && escaped.find(',') != std::string::npos) std::abort();
  return 0;
}
