// Every platform lookup reading answers it did not expect. The first byte
// picks the platform; the rest, split at "\n--\n", are answers of the form
// "PATH\nBODY": a request whose address holds PATH gets BODY, any other an
// empty body. Requests may run at the same time, so the answer depends only
// on the address.
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "lookups/lookup_support.h"
#include "lookups/platform_table.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "web/fuzz_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Login cookies, so that the lookups that need one read every answer.
  static const bool logged_in = [] {
    ambertide::Settings settings;
    settings.Set("cookies", "ximalaya", "1&_token=t");
    settings.Set("cookies", "qingting", "access_token=a; qingting_id=q");
    settings.Set("cookies", "kugou", "token=t; userid=1; kg_mid=m");
    ambertide::SetCurrentSettings(std::move(settings));
    return true;
  }();
  (void)logged_in;
  int platform = data[0] % ambertide::kPlatformCount;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::pair<std::string, std::string>> answers;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t cut = rest.find("\n--\n", start);
    std::string chunk =
        rest.substr(start, cut == std::string::npos ? cut : cut - start);
    size_t line = chunk.find('\n');
    if (line != std::string::npos && line > 0) {
      answers.emplace_back(chunk.substr(0, line), chunk.substr(line + 1));
    }
    if (cut == std::string::npos) break;
    start = cut + 4;
  }
  ambertide::SetFuzzTransport([answers](const std::string& url) {
    for (const auto& [path, body] : answers) {
      if (url.find(path) != std::string::npos) return body;
    }
    return std::string();
  });
  ambertide::SetOutputMode(4);
  std::string result = ambertide::RunPlatformLookup(platform, "晚安喵");
  auto fields = ambertide::SplitResultText(result);
  // A result text is the empty-result message, the lyrics, or five fields
  // (the last one empty when there is no cover).
  if (platform != ambertide::kLyricsPlatform &&
      result != ambertide::EmptyResultMessage() && fields.size() != 5) {
    std::abort();
  }
  // QQ's less preferred searches may still be reading; they end before
  // their answers go away.
  if (!ambertide::WaitForDetached(std::chrono::seconds(30))) std::abort();
  ambertide::SetFuzzTransport(nullptr);
  return 0;
}
