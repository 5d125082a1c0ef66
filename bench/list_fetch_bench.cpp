// What a list costs beside a single hit: the 千千 and Migu lookups against a
// loopback server that answers every request after a fixed delay, with one
// hit and with a list of five (whose media addresses are fetched at the same
// time). Prints the median of each and its ratio to one delay; the target is
// a list of five within 2.5 delays (search and media answers: 2 at best).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lookups/lookup_context.h"
#include "lookups/migu.h"
#include "lookups/qianqian.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace {

using ambertide::LookupContext;
using ambertide::LookupOptions;
using ambertide::testing::LoopbackHosts;
using ambertide::testing::LoopbackServer;
using json = nlohmann::json;

constexpr int kDelayMs = 200;
constexpr int kRuns = 5;

std::string Items(const std::string& one, int count) {
  std::string items;
  for (int i = 0; i < count; ++i) {
    std::string item = one;
    size_t at = item.find("@");
    item.replace(at, 1, std::to_string(i));
    items += (i > 0 ? "," : "") + item;
  }
  return items;
}

json Route(const std::string& path, const std::string& body) {
  return {{"path", path}, {"delay_ms", kDelayMs}, {"body", body}};
}

double MedianSeconds(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double>(
                        std::chrono::steady_clock::now() - start)
                        .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void Measure(const char* name, const json& routes,
             std::string (*lookup)(std::string_view, LookupContext&)) {
  LoopbackServer server(routes);
  LoopbackHosts hosts(server);
  double delay = kDelayMs / 1000.0;
  for (int count : {1, 5}) {
    LookupOptions options;
    options.listCount = count;
    double seconds = MedianSeconds([&] {
      LookupContext context(options);
      lookup("晴天", context);
    });
    std::printf("%-8s list %d: %6.3f s  %4.2f delays\n", name, count, seconds,
                seconds / delay);
  }
}

}  // namespace

int main() {
  Measure("qianqian",
          json::array(
              {Route("/v1/search",
                     R"({"errno":22000,"data":{"typeTrack":[)" +
                         Items(R"({"TSID":"T@","title":"晴天","artist":[]})",
                               10) +
                         "]}}"),
               Route("/v1/song/tracklink",
                     R"({"errno":22000,"data":{"path":"https://a/x.mp3"}})")}),
          ambertide::QianqianLookup);
  Measure("migu",
          json::array(
              {Route("/pc/resource/song/item/search/v1.0",
                     "[" +
                         Items(R"({"songName":"晴天","copyrightId":"6@",)"
                               R"("contentId":"6@"})",
                               10) +
                         "]"),
               Route("/MIGUM3.0/strategy/pc/listen/v1.0",
                     R"({"code":"000000","data":{"url":"https://a/x.mp3"}})")}),
          ambertide::MiguLookup);
  return 0;
}
