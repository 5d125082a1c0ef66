#include "lookups/qianqian.h"

#include <chrono>
#include <vector>

#include "config/settings.h"
#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "script/json_document.h"
#include "sharecode/process_values.h"
#include "text/digest.h"
#include "text/text.h"

namespace ambertide {
namespace {

constexpr char kSourceName[] = "千千音乐";
constexpr char kReferer[] = "Referer: https://music.91q.com/player";
constexpr char kPreviewNote[] =
    "only a preview (试听): the platform gives no full address for this song";
// The service's "errno" of an answer that went well.
constexpr double kSuccess = 22000;

using Parameters = std::map<std::string, std::string>;

// `path` with `parameters`, the app id, the time and their sign.
std::string SignedAddress(const std::string& path, Parameters parameters) {
  parameters["appid"] = Setting("qianqian", "appid");
  parameters["timestamp"] = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count());
  std::string sign = QianqianSign(parameters, Setting("qianqian", "secret"));
  std::string url = "https://" + LookupHost("qianqian_api") + path + "?";
  for (const auto& [name, value] : parameters) {
    url += name + "=" + UrlEncode(value) + "&";
  }
  return url + "sign=" + sign;
}

// Fetches and parses a signed request; a refusal in the service's own words
// ({"errno":22005,"errmsg":"..."}, {"state":false}) is recorded and gives
// false.
bool FetchSigned(LookupContext& context, const std::string& url,
                 JsonDocument* doc) {
  PlatformGetOptions options;
  options.extraHeaders = kReferer;
  options.cookieKey = "qianqian";
  if (!doc->Parse(PlatformGet(context, url, options))) return false;
  bool failed = doc->TypeOf("state") == 1 && doc->GetText("state") == "false";
  if (doc->TypeOf("errno") == 2 && doc->GetNumber("errno") != kSuccess) {
    failed = true;
  }
  if (!failed) return true;
  std::string reason = "errno " + IdText(*doc, "errno");
  if (doc->TypeOf("errno") != 2) reason = "state false";
  std::string message = doc->GetText("errmsg");
  context.Refuse(AddressHost(url),
                 message.empty() ? reason : reason + " " + message);
  return false;
}

// The track link's rate for the asked tier.
std::string Rate(const LookupContext& context) {
  std::string quality = WantedQuality(context, "qianqian");
  if (quality == "flac") return "3000";
  if (quality == "128") return "128";
  return "320";
}

std::string TierOfRate(const std::string& rate) {
  if (rate.empty()) return std::string();
  return LeadingInteger(rate) >= 1000 ? "flac" : rate;
}

// The full address of `hit`, else its preview (said so in the note).
void FetchTrackLink(LookupContext& context, Hit& hit) {
  std::string rate = Rate(context);
  JsonDocument doc;
  if (!FetchSigned(context,
                   SignedAddress("/v1/song/tracklink",
                                 {{"TSID", hit.songId}, {"rate", rate}}),
                   &doc)) {
    return;
  }
  hit.song.audioUrl = doc.GetText("data.path");
  if (!hit.song.audioUrl.empty()) {
    std::string answered = IdText(doc, "data.rate");
    hit.quality = TierOfRate(answered.empty() ? rate : answered);
    return;
  }
  hit.song.audioUrl = doc.GetText("data.trail_audio_info.path");
  if (!hit.song.audioUrl.empty()) hit.note = kPreviewNote;
}

}  // namespace

std::string QianqianSign(const Parameters& parameters,
                         std::string_view secret) {
  std::string text;
  for (const auto& [name, value] : parameters) {
    if (!text.empty()) text += "&";
    text += name + "=" + value;
  }
  return Md5Hex(text + std::string(secret));
}

std::string QianqianLookup(std::string_view keyword, LookupContext& context) {
  JsonDocument doc;
  std::string count = std::to_string(SearchItemCount(context.options()));
  if (!FetchSigned(context,
                   SignedAddress("/v1/search", {{"word", std::string(keyword)},
                                                {"type", "1"},
                                                {"pageNo", "1"},
                                                {"pageSize", count}}),
                   &doc)) {
    return EmptyResultMessage();
  }
  std::vector<Hit> items;
  std::vector<std::string> titles;
  int total = doc.MemberCount("data.typeTrack");
  for (int i = 0; i < total; ++i) {
    std::string at = "data.typeTrack[" + std::to_string(i) + "]";
    Hit hit;
    hit.songId = doc.GetText(at + ".TSID");
    if (hit.songId.empty()) continue;
    hit.song.title = doc.GetText(at + ".title");
    hit.song.singer = JoinMembers(doc, at + ".artist", "name", "/");
    hit.song.coverUrl = doc.GetText(at + ".pic");
    hit.song.pageUrl =
        "https://" + LookupHost("qianqian_page") + "/song/" + hit.songId;
    hit.album = doc.GetText(at + ".albumTitle");
    titles.push_back(hit.song.title);
    items.push_back(std::move(hit));
  }
  if (items.empty()) return EmptyResultMessage();

  size_t chosen = ChooseHitIndex(titles, keyword, context);
  std::vector<size_t> listed =
      ListedItems(items.size(), chosen, context.options());
  RunBounded(listed.size(),
             [&](size_t i) { FetchTrackLink(context, items[listed[i]]); });
  std::vector<Hit> hits;
  for (size_t index : listed) hits.push_back(std::move(items[index]));
  return ReportListedHits(context, std::move(hits), kSourceName);
}

}  // namespace ambertide
