#include "lookups/migu.h"

#include <vector>

#include "config/settings.h"
#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "script/json_document.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {
namespace {

constexpr char kSourceName[] = "咪咕音乐";
constexpr char kReferer[] = "Referer: https://music.migu.cn/";
constexpr char kSuccess[] = "000000";

// The search answers a bare list of items; some answers group them in lists
// of lists, some put them under "data". (Paths that begin with an index
// have no type to ask, so an item is what names a copyright id.)
std::vector<std::string> ItemPaths(const JsonDocument& doc) {
  std::vector<std::string> paths;
  std::string list = doc.MemberCount("data") > 0 ? "data" : "";
  int n = doc.MemberCount(list);
  for (int i = 0; i < n; ++i) {
    std::string at = list + "[" + std::to_string(i) + "]";
    if (!doc.GetText(at + ".copyrightId").empty()) {
      paths.push_back(at);
      continue;
    }
    int m = doc.MemberCount(at);
    for (int j = 0; j < m; ++j) {
      paths.push_back(at + "[" + std::to_string(j) + "]");
    }
  }
  return paths;
}

// The listen service's tone for the asked tier; HQ and SQ need a login.
std::string Tone(const LookupContext& context) {
  std::string quality = WantedQuality(context, "migu");
  if (quality == "128") return "PQ";
  if (quality == "320") return "HQ";
  return "SQ";
}

std::string TierOfTone(const std::string& tone) {
  if (tone == "PQ") return "128";
  if (tone == "HQ") return "320";
  return "flac";
}

struct Item {
  Hit hit;
  std::string copyrightId;
  std::string contentId;
};

// The listen address of `item` at `tone`; "" when refused or empty.
std::string Listen(LookupContext& context, const Item& item,
                   const std::string& tone) {
  PlatformGetOptions options;
  options.cookieKey = "migu";
  options.extraHeaders = std::string(kReferer) +
                         "\r\nchannel: " + Setting("migu", "channel") +
                         "\r\nuid: " + Setting("migu", "uid");
  std::string url = "https://" + LookupHost("migu_api") +
                    "/MIGUM3.0/strategy/pc/listen/v1.0?scene=&netType=01"
                    "&resourceType=2&copyrightId=" +
                    UrlEncode(item.copyrightId) +
                    "&contentId=" + UrlEncode(item.contentId) +
                    "&toneFlag=" + tone;
  JsonDocument doc;
  if (!doc.Parse(PlatformGet(context, url, options))) return std::string();
  std::string code = doc.GetText("code");
  if (!code.empty() && code != kSuccess) {
    std::string info = doc.GetText("info");
    if (info.empty()) info = doc.GetText("msg");
    context.Refuse(AddressHost(url),
                   info.empty() ? "code " + code : "code " + code + " " + info);
    return std::string();
  }
  return AbsoluteAddress(doc.GetText("data.url"), "https:");
}

void FetchAddress(LookupContext& context, Item& item) {
  std::string tone = Tone(context);
  std::string url = Listen(context, item, tone);
  if (url.empty() && tone != "PQ") {
    // Without a login only the standard tone opens.
    tone = "PQ";
    url = Listen(context, item, tone);
  }
  item.hit.song.audioUrl = url;
  if (!url.empty()) {
    item.hit.quality = TierOfTone(tone);
  } else {
    item.hit.note =
        "no listen address (it answers only from mainland China, and paid "
        "songs need a login)";
  }
}

}  // namespace

std::string MiguLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "migu";
  options.extraHeaders = std::string(kReferer) +
                         "\r\nchannel: " + Setting("migu", "channel");
  JsonDocument doc;
  doc.Parse(PlatformGet(
      context, "https://" + LookupHost("migu_search") +
                   "/pc/resource/song/item/search/v1.0?text=" +
                   UrlEncode(keyword) + "&pageNo=1&pageSize=" +
                   std::to_string(SearchItemCount(context.options())),
      options));
  std::string picture = "https://" + LookupHost("migu_picture");
  std::vector<Item> items;
  std::vector<std::string> titles;
  for (const std::string& at : ItemPaths(doc)) {
    Item item;
    item.copyrightId = IdText(doc, at + ".copyrightId");
    item.contentId = IdText(doc, at + ".contentId");
    if (item.copyrightId.empty() || item.contentId.empty()) continue;
    Hit& hit = item.hit;
    hit.songId = item.copyrightId;
    hit.song.title = doc.GetText(at + ".songName");
    if (hit.song.title.empty()) hit.song.title = doc.GetText(at + ".name");
    hit.song.singer = JoinMembers(doc, at + ".singerList", "name", "/");
    if (hit.song.singer.empty()) hit.song.singer = doc.GetText(at + ".singer");
    hit.album = doc.GetText(at + ".album");
    for (const char* image : {".img3", ".img2", ".img1"}) {
      if (hit.song.coverUrl.empty()) {
        hit.song.coverUrl =
            AbsoluteAddress(doc.GetText(at + image), picture);
      }
    }
    hit.song.pageUrl = "https://" + LookupHost("migu_page") +
                       "/v3/music/song/" + item.copyrightId;
    titles.push_back(hit.song.title);
    items.push_back(std::move(item));
  }
  if (items.empty()) return EmptyResultMessage();

  size_t chosen = ChooseHitIndex(titles, keyword, context);
  std::vector<size_t> listed =
      ListedItems(items.size(), chosen, context.options());
  RunBounded(listed.size(),
             [&](size_t i) { FetchAddress(context, items[listed[i]]); });
  std::vector<Hit> hits;
  for (size_t index : listed) hits.push_back(std::move(items[index].hit));
  return ReportListedHits(context, std::move(hits), kSourceName);
}

}  // namespace ambertide
