// What listing costs: a Kuwo and a Kugou lookup against a loopback server
// that answers every request after a fixed delay, for one hit and for a
// list of 5, whose media addresses are fetched in parallel. Prints the
// medians, their ratio to one delay and the list's ratio to one hit
// (target: at most 2.5). Kuwo's search answer is the recorded 2026 one.
//
// Usage: listing_bench [RUNS] [DELAY_MS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lookups/kugou.h"
#include "lookups/kuwo.h"
#include "lookups/lookup_context.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace {

using ambertide::LookupContext;
using ambertide::LookupOptions;
using json = nlohmann::json;
using Lookup = std::function<std::string(std::string_view, LookupContext&)>;

double MedianMs(const Lookup& lookup, int listCount, int runs,
                size_t* hits) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    LookupOptions options;
    options.listCount = listCount;
    LookupContext context(options);
    auto start = std::chrono::steady_clock::now();
    lookup("晴天", context);
    times.push_back(std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start)
                        .count());
    *hits = context.Hits().size();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

json Delayed(json route, int delay) {
  route["delay_ms"] = delay;
  return route;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  int delay = argc > 2 ? std::atoi(argv[2]) : 150;
  if (runs < 1 || delay < 1) {
    std::fprintf(stderr, "usage: listing_bench [RUNS] [DELAY_MS]\n");
    return 2;
  }
  std::string kugou_search = R"({"status":1,"data":{"info":[)";
  for (int i = 0; i < 10; ++i) {
    kugou_search += std::string(i ? "," : "") + R"({"hash":"H)" +
                    std::to_string(i) + R"(","songname":"晴天","singername":"周杰伦"})";
  }
  kugou_search += "]}}";
  json routes = json::array(
      {Delayed({{"path", "/r.s"},
                {"body_file",
                 "fixtures/"
                 "kuwo-search-r.s-pc-nonstrict-2026-qingtian-fragment.txt"}},
               delay),
       Delayed({{"path", "/anti.s"}, {"body", "http://sycdn.kuwo.cn/a.mp3"}},
               delay),
       Delayed({{"path", "/pic.web"}, {"body", "http://img.kuwo.cn/p.jpg"}},
               delay),
       Delayed({{"path", "/api/v3/search/song"}, {"body", kugou_search}},
               delay),
       Delayed({{"path", "/app/i/getSongInfo.php"},
                {"body",
                 R"({"url":"https://webfs.kugou.com/a.mp3","album_img":"http://i/c.jpg"})"}},
               delay)});
  ambertide::testing::LoopbackServer server(routes);
  ambertide::testing::LoopbackHosts hosts(server);
  struct Case {
    const char* name;
    Lookup lookup;
  } cases[] = {{"kuwo", ambertide::KuwoLookup},
               {"kugou", ambertide::KugouLookup}};
  for (const Case& c : cases) {
    size_t one_hits = 0;
    size_t list_hits = 0;
    double one = MedianMs(c.lookup, 0, runs, &one_hits);
    double list = MedianMs(c.lookup, 5, runs, &list_hits);
    double ratio = list / one;
    std::printf(
        "listing_bench %-6s one hit %6.1f ms (%.2f x delay)  list of %zu "
        "%6.1f ms (%.2f x delay)  list/one %.2f (target <= 2.50)  %s\n",
        c.name, one, one / delay, list_hits, list, list / delay, ratio,
        ratio <= 2.5 && one_hits == 1 && list_hits == 5 ? "ok"
                                                        : "OVER TARGET");
  }
  return 0;
}
