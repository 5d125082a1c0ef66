#include "lookups/qq_music.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <nlohmann/json.hpp>
#include <vector>

#include "config/settings.h"
#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "script/json_document.h"
#include "sharecode/process_values.h"
#include "sharecode/share_codes.h"
#include "text/text.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

constexpr char kClassicItem[] = "data.song.list[0]";
constexpr char kGatewayItem[] = "req_0.data.body.song.list[0]";
constexpr char kGatewayReferer[] = "Referer: https://y.qq.com/";
// The key service answers at once or not at all.
constexpr int kKeyTimeoutSeconds = 1;

std::string Host(std::string_view key) { return Setting("hosts", key); }

// The key service's "key", from the web API host and, when that gives none,
// once from the fallback host. May be empty: the address is built anyway.
std::string FetchVkey(LookupContext* context, const std::string& guid) {
  JsonDocument doc;
  doc.Parse(UrlDecode(LookupGetBytes(
      *context,
      "http://" + Host("qq_api") +
          "/base/fcgi-bin/fcg_musicexpress.fcg?json=3&format=json&guid=" + guid,
      kKeyTimeoutSeconds)));
  std::string vkey = doc.GetText("key");
  if (!vkey.empty()) return vkey;
  doc.Reset();
  doc.Parse(UrlDecode(LookupGetBytes(
      *context,
      "http://" + Host("qq_key_fallback") +
          "/fcgi-bin/fcg_musicexpress.fcg?json=3&loginUin={0}&format=json"
          "&inCharset=GB2312&outCharset=GB2312&notice=0&platform=yqq"
          "&needNewCode=0",
      kKeyTimeoutSeconds)));
  return doc.GetText("key");
}

std::string ClassicSearch(LookupContext* context, std::string keyword) {
  FetchRequest request;
  request.url = "https://" + Host("qq_api") +
                "/soso/fcgi-bin/client_search_cp?format=json&p=1&n=1&aggr=1"
                "&lossless=0&cr=1&new_json=1&w=" +
                UrlEncode(keyword, true);
  request.timeoutSeconds = 1;
  request.cookies = Setting("cookies", "qq");
  return LookupFetch(*context, request);
}

// One request to the musicu gateway: {"comm":..., "req_0": {module, method,
// param}}; the answer carries the result under "req_0" again.
std::string GatewayCall(LookupContext& context,
                        const nlohmann::json& module_call) {
  nlohmann::json body = {
      {"comm",
       {{"ct", "19"}, {"cv", "1859"}, {"uin", "0"}, {"format", "json"}}},
      {"req_0", module_call}};
  FetchRequest request;
  request.url = "https://" + Host("qq_gateway") + "/cgi-bin/musicu.fcg?data=" +
                UrlEncode(body.dump(-1, ' ', false,
                                    nlohmann::json::error_handler_t::replace));
  request.extraHeaders = kGatewayReferer;
  request.timeoutSeconds = 1;
  // A user's own login opens what an anonymous caller may not play.
  request.cookies = Setting("cookies", "qq");
  return LookupFetch(context, request);
}

std::string GatewaySearch(LookupContext* context, std::string keyword) {
  // Fewer than ten results per page, or a "searchid", gave empty lists.
  return GatewayCall(*context, {{"module", "music.search.SearchCgiService"},
                      {"method", "DoSearchForQQMusicDesktop"},
                      {"param",
                       {{"query", keyword},
                        {"search_type", 0},
                        {"num_per_page", 10},
                        {"page_num", 1}}}});
}

// sip[0] + purl of the best file the per-song key service opens for us, in
// quality order; "" when it opens none (a paid song, no login).
std::string GatewayAudioUrl(LookupContext& context,
                            const std::string& song_mid,
                            const std::string& media_mid,
                            const std::string& guid) {
  std::vector<std::string> files;
  if (OutputMode() == 4) files.push_back("F000" + media_mid + ".flac");
  files.push_back("M800" + media_mid + ".mp3");
  files.push_back("M500" + media_mid + ".mp3");
  files.push_back("C400" + media_mid + ".m4a");
  nlohmann::json mids = nlohmann::json::array();
  nlohmann::json types = nlohmann::json::array();
  for (size_t i = 0; i < files.size(); ++i) {
    mids.push_back(song_mid);
    types.push_back(0);
  }
  JsonDocument doc;
  doc.Parse(GatewayCall(context, {{"module", "vkey.GetVkeyServer"},
                         {"method", "CgiGetVkey"},
                         {"param",
                          {{"guid", guid},
                           {"songmid", mids},
                           {"songtype", types},
                           {"uin", "0"},
                           {"loginflag", 1},
                           {"platform", "20"},
                           {"filename", files}}}}));
  std::string info = "req_0.data.midurlinfo";
  std::string sip = doc.GetText("req_0.data.sip[0]");
  int count = doc.MemberCount(info);
  if (sip.empty() || count == 0) return std::string();
  for (size_t f = 0; f < files.size(); ++f) {
    // Entries name their file; when they do not, they stand in request order.
    for (int i = 0; i < count; ++i) {
      std::string entry = info + "[" + std::to_string(i) + "]";
      std::string name = doc.GetText(entry + ".filename");
      bool same = name.empty() ? static_cast<size_t>(i) == f : name == files[f];
      if (!same) continue;
      std::string purl = doc.GetText(entry + ".purl");
      if (!purl.empty()) return sip + purl;
    }
  }
  // Entries that name other files than asked: the first one that opens.
  for (int i = 0; i < count; ++i) {
    std::string entry = info + "[" + std::to_string(i) + "]";
    std::string name = doc.GetText(entry + ".filename");
    if (std::find(files.begin(), files.end(), name) != files.end()) continue;
    std::string purl = doc.GetText(entry + ".purl");
    if (!purl.empty()) return sip + purl;
  }
  return std::string();
}

bool SizePresent(const JsonDocument& doc, const std::string& item,
                 std::string_view name) {
  std::string value = doc.GetText(item + ".file." + std::string(name));
  return !value.empty() && value != "0";
}

// Newer answers name the sizes "size_320mp3" and "size_128mp3".
bool SizePresentEither(const JsonDocument& doc, const std::string& item,
                       std::string_view name) {
  return doc.HasMember(item + ".file." + std::string(name))
             ? SizePresent(doc, item, name)
             : SizePresent(doc, item, std::string(name) + "mp3");
}

std::string JoinSingers(const JsonDocument& doc, const std::string& item) {
  std::string singers;
  int n = doc.MemberCount(item + ".singer");
  for (int i = 0; i < n; ++i) {
    std::string singer = item + ".singer[" + std::to_string(i) + "]";
    if (i > 0) singers += "/";
    std::string name = doc.GetText(singer + ".title");
    singers += name.empty() ? doc.GetText(singer + ".name") : name;
  }
  return singers;
}

// The stream address the classic interface gives, by the sizes the hit
// reports.
std::string ClassicAudioUrl(const JsonDocument& doc, const std::string& item,
                            const std::string& media_mid,
                            const std::string& tail) {
  std::string stream = "http://" + Host("qq_stream");
  if (SizePresent(doc, item, "size_flac") && OutputMode() == 4) {
    return stream + "/F000" + media_mid + ".flac?vkey=" + tail;
  }
  if (SizePresentEither(doc, item, "size_320")) {
    return stream + "/M800" + media_mid + ".mp3?vkey=" + tail;
  }
  if (SizePresentEither(doc, item, "size_128")) {
    return stream + "/M500" + media_mid + ".mp3?vkey=" + tail;
  }
  return stream + "/C200" + media_mid + ".m4a?vkey=" + tail;
}

enum class Gateway { kClassic, kMusicu, kAuto };

Gateway ChosenGateway(std::string_view override_name) {
  std::string name(override_name.empty() ? Setting("qq", "gateway")
                                         : std::string(override_name));
  if (name == "classic") return Gateway::kClassic;
  if (name == "musicu") return Gateway::kMusicu;
  return Gateway::kAuto;
}

std::string& GatewayOverride() {
  static std::string value;
  return value;
}

}  // namespace

void SetQqGatewayOverride(std::string_view gateway) {
  GatewayOverride() = std::string(gateway);
}

bool IsQqGatewayName(std::string_view name) {
  return name == "auto" || name == "classic" || name == "musicu";
}

std::string UnixTimeText(bool tenDigits) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  std::string millis = std::to_string(ms % 1000);
  std::string text =
      std::to_string(ms / 1000) + std::string(3 - millis.size(), '0') + millis;
  size_t width = tenDigits ? 10 : 13;
  if (tenDigits) text = text.substr(0, 10);
  while (text.size() < width) text += "0";
  return text;
}

std::string QqMusicLookup(std::string_view keyword, LookupContext& context,
                          int answerKind) {
  Gateway gateway = ChosenGateway(GatewayOverride());
  std::string guid = UnixTimeText(true);
  std::string word(keyword);
  // Nothing orders the key and the searches: they run at the same time.
  auto vkey_future = std::async(std::launch::async, FetchVkey, &context, guid);
  std::future<std::string> gateway_future;
  if (gateway != Gateway::kClassic) {
    gateway_future = std::async(std::launch::async, GatewaySearch, &context, word);
  }
  JsonDocument doc;
  std::string item = kClassicItem;
  if (gateway != Gateway::kMusicu) doc.Parse(UrlDecode(ClassicSearch(&context, word)));
  if (doc.GetText(item + ".id").empty() && gateway_future.valid()) {
    doc.Parse(gateway_future.get());
    item = kGatewayItem;
  }
  std::string vkey = vkey_future.get();

  std::string song_id = doc.GetText(item + ".id");
  if (song_id.empty()) return EmptyResultMessage();
  std::string album_mid = doc.GetText(item + ".album.mid");
  std::string media_mid = doc.GetText(item + ".file.media_mid");
  std::string tail = vkey + "&guid=" + guid + "&uin=0&fromtag=53";
  if (answerKind == 1) {
    return "http://" + Host("qq_stream") + "/C100" + media_mid +
           ".m4a?vkey=" + tail;
  }
  if (answerKind == 2) return song_id;

  if (OutputMode() == 2) {
    Hit hit;
    hit.songId = song_id;
    hit.song.title = doc.GetText(item + ".title");
    if (hit.song.title.empty()) hit.song.title = doc.GetText(item + ".name");
    hit.song.singer = JoinSingers(doc, item);
    context.AddHit(std::move(hit));
    // The number itself, not its 13-digit text, so long ids stay exact.
    double id = doc.GetNumber(item + ".id");
    return BuildCqIdCode(id > 0 && id < 9.2e18 ? static_cast<std::int64_t>(id)
                                               : LeadingInteger(song_id),
                         "qq");
  }
  SongInfo song;
  if (gateway != Gateway::kClassic) {
    song.audioUrl =
        GatewayAudioUrl(context, doc.GetText(item + ".mid"), media_mid, guid);
  }
  if (song.audioUrl.empty()) {
    song.audioUrl = ClassicAudioUrl(doc, item, media_mid, tail);
  }
  song.title = doc.GetText(item + ".title");
  if (song.title.empty()) song.title = doc.GetText(item + ".name");
  song.singer = JoinSingers(doc, item);
  song.pageUrl = "http://" + Host("qq_page") +
                 "/v8/playsong.html?_wv=1&songid=" + song_id +
                 "&souce=qqaio&ADTAG=aiodiange";
  song.coverUrl = "https://" + Host("qq_picture") +
                  "/music/photo_new/T002R500x500M000" + album_mid +
                  ".jpg?max_age=2592000";
  Hit hit;
  hit.song = song;
  hit.songId = song_id;
  return HitResultText(context, std::move(hit), "QQ音乐");
}

}  // namespace ambertide
