#include "lookups/lizhi.h"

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
  const std::string hit = "data[0]";
  std::string id = IdText(doc, hit + ".voiceInfo.voiceId");
  if (id.empty()) {
    // A refusal comes as a normal answer with its own code and message.
    RefuseOnCode(context, search, doc, "code", {"0"}, "msg");
    return EmptyResultMessage();
  }

  SongInfo song;
  song.title = doc.GetText(hit + ".voiceInfo.name");
  song.singer = doc.GetText(hit + ".userInfo.name");
  song.coverUrl = doc.GetText(hit + ".voiceInfo.imageUrl");
  song.audioUrl = doc.GetText(hit + ".voicePlayProperty.trackUrl");
  song.pageUrl = "https://" + LookupHost("lizhi_page") + "/" +
                 IdText(doc, hit + ".userInfo.band") + "/" + id;
  return HitResultText(context, song, "荔枝FM");
}

}  // namespace ambertide
