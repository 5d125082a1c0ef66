// The path reader, over a real QQ answer: any text as a path.
#include <fstream>
#include <sstream>

#include "script/json_document.h"

using ambertide::JsonDocument;

namespace {

const JsonDocument& Answer() {
  static const JsonDocument* doc = [] {
    std::ifstream in(AMBERTIDE_FIXTURE_DIR
                     "/qq-search-client_search_cp-newjson1-2018-zard-envelope-"
                     "reconstructed.json");
    std::ostringstream text;
    text << in.rdbuf();
    auto* parsed = new JsonDocument();
    parsed->Parse(text.str());
    return parsed;
  }();
  return *doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);
  const JsonDocument& doc = Answer();
  doc.GetText(path);
  doc.GetText(path, true);
  doc.TypeOf(path);
  doc.MemberCount(path);
  doc.HasMember(path);
  doc.GetNumber(path);
  std::vector<std::string> keys;
  doc.ListKeys(path, keys);
  doc.GetSubDocument(path);
  return 0;
}
