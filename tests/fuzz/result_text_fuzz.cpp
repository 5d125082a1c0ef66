// The split of result texts, and the law that a result always splits into
// five fields, whatever its values hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "lookups/result_text.h"
#include "sharecode/process_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string fields[5];
  for (std::string& field : fields) field = in.ConsumeRandomLengthString(256);
  std::string rest = in.ConsumeRemainingBytesAsString();
  ambertide::SplitResultText(rest);
  ambertide::SetOutputMode(4);
  std::string text = ambertide::BuildResultText(fields[0], fields[1], fields[2],
                                                fields[3], fields[4], "", "");
  auto split = ambertide::SplitResultText(text);
  if (split.size() != 5) std::abort();
  return 0;
}
