#include "lookups/lizhi.h"

#include <algorithm>
#include <string>
#include <vector>

#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/digest.h"
#include "text/text.h"

namespace ambertide {
namespace {

// "h5-" and a random UUID, as the mobile site sends.
std::string DeviceId() {
  std::string hex = RandomHex32();
  return "h5-" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" +
         hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace

std::string LizhiLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "lizhi";
  options.extraHeaders =
      std::string(kIphoneSafari) + "\r\nReferer: https://m.lizhi.fm";
  std::string search = "https://" + LookupHost("lizhi_api") +
                       "/vodapi/search/voice?deviceId=" + DeviceId() +
                       "&keywords=" + UrlEncode(keyword) +
                       "&page=1&receiptData=";
  JsonDocument doc;
  doc.Parse(PlatformGet(context, search, options));
  // The answer is a page of items; the hit is the first that is no
  // fragment or accompaniment.
  int count = std::min(doc.MemberCount("data"),
                       SearchItemCount(context.options()));
  std::vector<std::string> titles;
  for (int i = 0; i < count; ++i) {
    titles.push_back(
        doc.GetText("data[" + std::to_string(i) + "].voiceInfo.name"));
  }
  auto item_song = [&](size_t i) {
    const std::string hit = "data[" + std::to_string(i) + "]";
    Hit found;
    found.songId = IdText(doc, hit + ".voiceInfo.voiceId");
    if (found.songId.empty()) return found;
    SongInfo& song = found.song;
    song.title = doc.GetText(hit + ".voiceInfo.name");
    song.singer = doc.GetText(hit + ".userInfo.name");
    song.coverUrl = doc.GetText(hit + ".voiceInfo.imageUrl");
    song.audioUrl = doc.GetText(hit + ".voicePlayProperty.trackUrl");
    song.pageUrl = "https://" + LookupHost("lizhi_page") + "/" +
                   IdText(doc, hit + ".userInfo.band") + "/" + found.songId;
    return found;
  };
  size_t chosen = count > 0 ? ChooseHitIndex(titles, keyword, context) : 0;
  Hit first = item_song(chosen);
  if (first.songId.empty()) {
    // A refusal comes as a normal answer with its own code and message.
    RefuseOnCode(context, search, doc, "code", {"0"}, "msg");
    return EmptyResultMessage();
  }
  std::vector<size_t> listed =
      ListedItems(static_cast<size_t>(count), chosen, context.options());
  std::vector<Hit> hits;
  hits.push_back(std::move(first));
  for (size_t i = 1; i < listed.size(); ++i) hits.push_back(item_song(listed[i]));
  return ReportListedHits(context, std::move(hits), "荔枝FM");
}

}  // namespace ambertide
