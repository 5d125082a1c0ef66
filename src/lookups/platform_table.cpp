#include "lookups/platform_table.h"

#include "lookups/fivesing.h"
#include "lookups/kugou.h"
#include "lookups/kuwo.h"
#include "lookups/lizhi.h"
#include "lookups/migu.h"
#include "lookups/netease.h"
#include "lookups/qianqian.h"
#include "lookups/qingting.h"
#include "lookups/qq_music.h"
#include "lookups/ximalaya.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {
namespace {

constexpr PlatformEntry kPlatforms[kPlatformCount] = {
    {0, "QQ音乐", "qq", "QQ音乐", "qq",
     [](std::string_view k, LookupContext& c) { return QqMusicLookup(k, c); },
     false},
    {1, "网易音乐", "netease", "网易云音乐", "163", NeteaseLookup, false},
    // Its old interfaces died in 2021; its successor 千千音乐 answers signed
    // requests.
    {2, "百度音乐", "qianqian", "千千音乐", "", QianqianLookup, false},
    // Closed on 2021-02-05.
    {3, "虾米音乐", "xiami", "虾米音乐", "xiami", nullptr, true},
    {4, "酷我音乐", "kuwo", "酷我音乐", "", KuwoLookup, false},
    {5, "酷狗音乐", "kugou", "酷狗音乐", "", KugouLookup, false},
    {6, "5sing", "5sing", "5sing音乐", "", FivesingLookup, false},
    // No sign of life since about 2020; other clients dropped it in late
    // 2025.
    {7, "一听音乐", "1ting", "一听音乐", "", nullptr, true},
    {8, "咪咕音乐", "migu", "咪咕音乐", "", MiguLookup, false},
    {9, "歌词", "lyrics", "", "", KugouLyricsLookup, false},
    {10, "喜马拉雅", "ximalaya", "喜马拉雅", "", XimalayaLookup, false},
    {11, "蜻蜓FM", "qingting", "蜻蜓FM", "", QingtingLookup, false},
    {12, "荔枝FM", "lizhi", "荔枝FM", "", LizhiLookup, false},
    // The company folded in 2019. The dispatcher keeps the video field order
    // for the day a video source is bound here.
    {13, "音悦台", "yinyuetai", "", "", nullptr, true},
};

}  // namespace

std::span<const PlatformEntry> Platforms() { return kPlatforms; }

const PlatformEntry* FindPlatform(int index) {
  if (index < 0 || index >= kPlatformCount) return nullptr;
  return &kPlatforms[index];
}

const PlatformEntry* FindPlatformByName(std::string_view name) {
  if (!name.empty() && name.size() <= 2 &&
      name.find_first_not_of("0123456789") == name.npos) {
    return FindPlatform(std::stoi(std::string(name)));
  }
  for (const PlatformEntry& entry : kPlatforms) {
    if (EqualsNoCase(name, entry.shortName) || name == entry.label) {
      return &entry;
    }
  }
  return nullptr;
}

std::string RunPlatformLookup(int index, std::string_view keyword) {
  return RunPlatformLookupReport(index, keyword).text;
}

LookupOutcome RunPlatformLookupReport(int index, std::string_view keyword,
                                      const LookupOptions& options) {
  LookupOutcome outcome;
  LookupContext context(options);
  const PlatformEntry* entry = FindPlatform(index);
  if (entry == nullptr || entry->lookup == nullptr) {
    // The lyrics lookup answers with plain text, where "" means none.
    outcome.text =
        index == kLyricsPlatform ? std::string() : EmptyResultMessage();
    if (entry != nullptr && entry->closed) context.MarkClosed();
  } else {
    outcome.text = entry->lookup(keyword, context);
  }
  outcome.status = context.Status();
  outcome.reason = context.Reason();
  outcome.reasonHost = context.ReasonHost();
  outcome.hits = context.Hits();
  outcome.requests = context.Requests();
  return outcome;
}

}  // namespace ambertide
