#include "lookups/netease.h"

#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "config/settings.h"
#include "config/state_store.h"
#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
#include "lookups/lookup_support.h"
#include "lookups/netease_eapi.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "sharecode/share_codes.h"
#include "text/digest.h"
#include "text/text.h"

namespace ambertide {
namespace {

constexpr char kSourceName[] = "网易云音乐";
constexpr char kReferer[] = "Referer: https://music.163.com/";

// The cookies a browser gets on its first visit; anonymous calls that carry
// them are refused less often. Made once and kept in the state file, each
// value plain letters and digits, which the window's own store reads and
// writes back unchanged (it would take a comma for a list).
std::string BrowserCookies() {
  std::string nmtid = StateValueOrCreate(
      "netease", "nmtid", [] { return "00O" + RandomHex32().substr(0, 24); });
  std::string nuid =
      StateValueOrCreate("netease", "ntes_nuid", [] { return RandomHex32(); });
  std::string first_visit =
      StateValueOrCreate("netease", "ntes_nnid_time", MillisecondsNow);
  return "NMTID=" + nmtid + "; _ntes_nuid=" + nuid + "; _ntes_nnid=" + nuid +
         "," + first_visit;
}

// The user's own cookie when set, else the browser's.
std::string RequestCookies() {
  std::string own = TrimWhitespace(Setting("cookies", "netease"));
  if (!own.empty()) return own;
  return BrowserCookies() + "; os=pc";
}

// Every request carries cookies, so every one goes over HTTPS.
std::string Fetch(LookupContext& context, const std::string& url,
                  const std::string& form, FetchResult* result) {
  FetchRequest request;
  request.url = url;
  request.method = form.empty() ? 0 : 1;
  request.postData = form;
  request.extraHeaders = kReferer;
  request.timeoutSeconds = PlatformGetOptions().timeoutSeconds;
  request.cookies = RequestCookies();
  request.mergeCookies = false;
  return LookupFetch(context, request, result);
}

// The platform's refusal in an answer that parsed ("" when it has none):
// {"code":405}, {"code":-460,"msg":"Cheating"}.
std::string RefusalText(const JsonDocument& doc) {
  if (doc.TypeOf("code") != 2) return std::string();
  double code = doc.GetNumber("code");
  if (code == 200) return std::string();
  std::string text = "code " + IdText(doc, "code");
  std::string message = doc.GetText("msg");
  if (message.empty()) message = doc.GetText("message");
  return message.empty() ? text : text + " " + message;
}

struct Item {
  std::string id;
  std::string title;
  std::string singer;
  std::string album;
  std::string cover;
};

// The items of a search answer, in either form: `ar`/`al` (cloudsearch) or
// `artists`/`album` (the open web search).
std::vector<Item> ReadItems(const JsonDocument& doc) {
  std::vector<Item> items;
  int count = doc.MemberCount("result.songs");
  for (int i = 0; i < count; ++i) {
    std::string at = "result.songs[" + std::to_string(i) + "]";
    Item item;
    item.id = IdText(doc, at + ".id");
    if (item.id.empty()) continue;
    item.title = doc.GetText(at + ".name");
    bool cloud = doc.HasMember(at + ".ar") || doc.HasMember(at + ".al");
    item.singer = JoinMembers(doc, at + (cloud ? ".ar" : ".artists"), "name", "/");
    std::string album = at + (cloud ? ".al" : ".album");
    item.album = doc.GetText(album + ".name");
    item.cover = doc.GetText(album + ".picUrl");
    items.push_back(std::move(item));
  }
  return items;
}

// One search request; `refused` tells whether the service turned us away
// (an HTTP refusal, its own code, or an answer that is not its JSON).
std::vector<Item> Search(LookupContext& context, const std::string& url,
                         const std::string& form, bool* refused) {
  FetchResult result;
  std::string body = Fetch(context, url, form, &result);
  *refused = false;
  if (IsNumberedFailure(result.FetchStatus)) return {};
  JsonDocument doc;
  bool parsed = doc.Parse(body);
  std::string refusal = parsed ? RefusalText(doc) : std::string();
  if (!refusal.empty()) context.Refuse(AddressHost(url), refusal);
  *refused = LeadingInteger(result.FetchStatus) >= 400 || !parsed ||
             !refusal.empty();
  return ReadItems(doc);
}

// The player interface's quality level for the asked tier.
std::string PlayerLevel(const LookupContext& context) {
  std::string quality = WantedQuality(context, "netease");
  if (quality == "128") return "standard";
  if (quality == "320") return "exhigh";
  if (quality == "flac") return "lossless";
  return "hires";
}

std::string TierOf(const std::string& level, double bitrate) {
  if (level == "standard") return "128";
  if (level == "higher") return "192";
  if (level == "exhigh") return "320";
  if (!level.empty()) return "flac";
  if (bitrate >= 900000) return "flac";
  if (bitrate >= 320000) return "320";
  if (bitrate >= 192000) return "192";
  return bitrate > 0 ? "128" : "";
}

struct Media {
  std::string url;
  std::string quality;
};

// The player addresses of `ids`, all in one eapi request; an id the answer
// gives no address for is missing from the map (a VIP or unlicensed song).
std::map<std::string, Media> PlayerAddresses(
    LookupContext& context, const std::vector<std::string>& ids) {
  std::string id_list = "[" + JoinTexts(ids, ",") + "]";
  nlohmann::json body = {{"ids", id_list},
                         {"level", PlayerLevel(context)},
                         {"encodeType", "flac"},
                         {"header", R"({"os":"pc"})"}};
  std::string path = Setting("netease", "eapi_path");
  std::string params =
      EapiParams("/api" + path, body.dump(), Setting("netease", "eapi_key"));
  std::map<std::string, Media> addresses;
  if (params.empty()) return addresses;
  std::string url = "https://" + LookupHost("netease_eapi") + "/eapi" + path;
  JsonDocument doc;
  if (!doc.Parse(Fetch(context, url, "params=" + params, nullptr))) {
    return addresses;
  }
  std::string refusal = RefusalText(doc);
  if (!refusal.empty()) {
    context.Refuse(AddressHost(url), refusal);
    return addresses;
  }
  int count = doc.MemberCount("data");
  for (int i = 0; i < count; ++i) {
    std::string at = "data[" + std::to_string(i) + "]";
    Media media;
    media.url = doc.GetText(at + ".url");
    if (media.url.empty()) continue;
    media.quality = TierOf(doc.GetText(at + ".level"), doc.GetNumber(at + ".br"));
    addresses[IdText(doc, at + ".id")] = media;
  }
  return addresses;
}

Hit MakeHit(const Item& item, const std::map<std::string, Media>& media) {
  Hit hit;
  hit.songId = item.id;
  hit.album = item.album;
  hit.song.title = item.title;
  hit.song.singer = item.singer;
  hit.song.coverUrl = item.cover;
  hit.song.pageUrl =
      "https://" + LookupHost("netease_page") + "/#/song?id=" + item.id;
  auto found = media.find(item.id);
  if (found != media.end()) {
    hit.song.audioUrl = found->second.url;
    hit.quality = found->second.quality;
  } else {
    // Redirects to the file; fails for VIP or unlicensed songs.
    hit.song.audioUrl = "https://" + LookupHost("netease_page") +
                        "/song/media/outer/url?id=" + item.id + ".mp3";
    hit.quality = "128";
  }
  return hit;
}

}  // namespace

std::string NeteaseLookup(std::string_view keyword, LookupContext& context) {
  std::string api = "https://" + LookupHost("netease_api");
  std::string count = std::to_string(SearchItemCount(context.options()));
  std::string word = UrlEncode(keyword);
  bool refused = false;
  std::vector<Item> items =
      Search(context, api + "/api/cloudsearch/pc",
             "s=" + word + "&type=1&limit=" + count + "&offset=0", &refused);
  if (refused) {
    // The open web search still answers some addresses the newer one turns
    // away (and the other way round).
    items = Search(context,
                   api + "/api/search/get/web?s=" + word +
                       "&type=1&offset=0&limit=" + count,
                   "", &refused);
  }
  if (items.empty()) return EmptyResultMessage();

  std::vector<std::string> titles;
  for (const Item& item : items) titles.push_back(item.title);
  size_t chosen = ChooseHitIndex(titles, keyword, context);
  std::vector<size_t> listed =
      ListedItems(items.size(), chosen, context.options());

  // The open search's items name no cover; the song detail does.
  Item& first = items[chosen];
  if (first.cover.empty()) {
    JsonDocument detail;
    detail.Parse(Fetch(context,
                       api + "/api/song/detail/?id=" + first.id +
                           "&ids=" + UrlEncode("[" + first.id + "]"),
                       "", nullptr));
    first.cover = detail.GetText("songs[0].album.picUrl");
  }
  if (OutputMode() == 2) {
    context.AddHit(MakeHit(first, {}));
    return BuildCqIdCode(LeadingInteger(first.id), "163");
  }

  std::vector<std::string> ids;
  for (size_t index : listed) ids.push_back(items[index].id);
  std::map<std::string, Media> media = PlayerAddresses(context, ids);
  std::vector<Hit> hits;
  hits.push_back(MakeHit(first, media));
  for (size_t i = 1; i < listed.size(); ++i) {
    hits.push_back(MakeHit(items[listed[i]], media));
  }
  return ReportListedHits(context, std::move(hits), kSourceName);
}

}  // namespace ambertide
