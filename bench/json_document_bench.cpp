// Parse of each recorded QQ answer followed by the five reads a lookup
// makes, and the same on a 50 KB answer built from the recorded item; then
// the search for the object naming both ids (as Qingting's lookup makes it)
// and member reads in an object of 60,000 keys.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "script/json_document.h"

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(AMBERTIDE_FIXTURE_DIR) + "/" + name,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The recorded zard answer with its one item repeated until it is 50 KB.
std::string FiftyKilobyteAnswer() {
  std::string answer = Fixture(
      "qq-search-client_search_cp-newjson1-2018-zard-envelope-reconstructed."
      "json");
  size_t open = answer.find("\"list\":[") + 8;
  size_t depth = 0, end = open;
  for (; end < answer.size(); ++end) {
    if (answer[end] == '{') ++depth;
    if (answer[end] == '}' && --depth == 0) break;
  }
  std::string item = answer.substr(open, end + 1 - open);
  std::string items = item;
  while (answer.size() + items.size() < 50 * 1024) items += "," + item;
  return answer.substr(0, open) + items + answer.substr(end + 1);
}

void ParseAndRead(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    ambertide::JsonDocument doc;
    doc.Parse(text);
    benchmark::DoNotOptimize(doc.GetText("data.song.list[0].id"));
    benchmark::DoNotOptimize(doc.GetText("data.song.list[0].album.mid"));
    benchmark::DoNotOptimize(doc.GetText("data.song.list[0].file.media_mid"));
    benchmark::DoNotOptimize(doc.GetText("data.song.list[0].title"));
    benchmark::DoNotOptimize(doc.MemberCount("data.song.list[0].singer"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

// {"k0":{"n":0},...,"k<keys-1>":{...},"hit":{"channel_id":1,"program_id":2}}
std::string WideObject(int keys) {
  std::string text = "{";
  for (int i = 0; i < keys; ++i) {
    text += "\"k";
    text += std::to_string(i);
    text += "\":{\"n\":0},";
  }
  return text + R"("hit":{"channel_id":1,"program_id":2}})";
}

void FindInWideObject(benchmark::State& state) {
  ambertide::JsonDocument doc;
  doc.Parse(WideObject(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        doc.FindObjectWith("", {"channel_id", "program_id"}, 6));
  }
}

void ReadMembersOfWideObject(benchmark::State& state) {
  ambertide::JsonDocument doc;
  int keys = static_cast<int>(state.range(0));
  doc.Parse(WideObject(keys));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        doc.GetText("k" + std::to_string(i++ % keys) + ".n"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* name :
       {"qq-search-client_search_cp-newjson1-2018-zard-envelope-reconstructed."
        "json",
        "qq-search-client_search_cp-jsonp-oldformat-2021-womendege.txt",
        "qq-search-jsonp-oldformat-2020-subcode10003.txt",
        "qq-musicu-search-sdk-wrapped-2026-qingtian.json",
        "qq-musicu-vkey-2021.json"}) {
    std::string text = Fixture(name);
    benchmark::RegisterBenchmark(name, [text](benchmark::State& s) {
      ParseAndRead(s, text);
    })->Unit(benchmark::kMicrosecond);
  }
  std::string big = FiftyKilobyteAnswer();
  benchmark::RegisterBenchmark("qq-search-50KB", [big](benchmark::State& s) {
    ParseAndRead(s, big);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("find-object-with", FindInWideObject)
      ->Arg(1000)
      ->Arg(60000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("member-read", ReadMembersOfWideObject)
      ->Arg(1000)
      ->Arg(60000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
