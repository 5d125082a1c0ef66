// JsonDocument::Parse, then reads and writes at fuzzed paths; and the law
// that the JSON text of an object, array, number or boolean parses back to
// the same value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "script/json_document.h"

using ambertide::JsonDocument;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string paths[3];
  for (std::string& path : paths) path = in.ConsumeRandomLengthString(48);
  std::string value = in.ConsumeRandomLengthString(64);
  std::string text = in.ConsumeRemainingBytesAsString();

  JsonDocument doc;
  doc.Parse(text);
  for (const std::string& path : paths) {
    std::string json = doc.GetText(path, true);
    int type = doc.TypeOf(path);
    doc.GetText(path);
    doc.GetNumber(path);
    doc.MemberCount(path);
    doc.HasMember(path);
    std::vector<std::string> keys;
    doc.ListKeys(path, keys);
    doc.GetItemText(1, path, true);
    // Strings are left out: the document evaluates a parsed string once
    // more, as eval() does.
    if ((type == 1 || type == 2 || type == 4 || type == 5) && !json.empty() &&
        json != "null") {
      JsonDocument again;
      if (!again.Parse(json) || again.ToText() != json) std::abort();
    }
  }
  doc.SetMember(paths[0], value);
  doc.SetMember(paths[1], value, true);
  doc.AppendToArray(value, paths[2], true);
  doc.RemoveItemAt(paths[2] + "[0]");
  doc.SetItem(2, value);
  doc.RemoveItem(-1);
  doc.ToText();
  return 0;
}
