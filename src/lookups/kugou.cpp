#include "lookups/kugou.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "config/settings.h"
#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
#include "lookups/user_cookie.h"
#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/digest.h"
#include "text/text.h"

namespace ambertide {
namespace {

constexpr std::string_view kWrapperStart = "<!--KG_TAG_RES_START-->";
constexpr std::string_view kWrapperEnd = "<!--KG_TAG_RES_END-->";

// What a logged-in cookie carries; every member empty without one.
struct KugouLogin {
  std::string cookie;
  std::string token;
  std::string userid;
  std::string dfid;
  std::string mid;
  bool LoggedIn() const { return !token.empty() && !userid.empty(); }
};

// The login values: plain cookies (token, userid, dfid, mid), else the web
// site's own names (KuGoo=KugooID=..&t=.., kg_dfid, kg_mid).
KugouLogin ReadLogin() {
  KugouLogin login;
  login.cookie = Setting("cookies", "kugou");
  if (login.cookie.empty()) return login;
  std::string site = CookieValue(login.cookie, "KuGoo");
  login.token = CookieValue(login.cookie, "token");
  if (login.token.empty()) login.token = CookieMember(site, "t");
  login.userid = CookieValue(login.cookie, "userid");
  if (login.userid.empty()) login.userid = CookieMember(site, "KugooID");
  login.dfid = CookieValue(login.cookie, "dfid");
  if (login.dfid.empty()) login.dfid = CookieValue(login.cookie, "kg_dfid");
  login.mid = CookieValue(login.cookie, "mid");
  if (login.mid.empty()) login.mid = CookieValue(login.cookie, "kg_mid");
  return login;
}

struct KugouItem {
  Hit hit;
  std::string albumId;
  // The file hash of each tier, "" where the item has none.
  std::string hashes[3];
};

// The platform's refusal codes in an answer (`err_code`, `errcode`,
// `error_code`); 0 when none.
long long RefusalCode(const JsonDocument& doc) {
  for (const char* name : {"err_code", "errcode", "error_code"}) {
    long long code = LeadingInteger(IdText(doc, name));
    if (code != 0) return code;
  }
  return 0;
}

void NoteRefusal(LookupContext& context, const std::string& host,
                 long long code) {
  std::string why;
  switch (code) {
    case 1002:
      why = "请求过于频繁";
      break;
    case 20010:
      why = "需要cookie";
      break;
    case 20028:
      why = "需要已注册的设备(dfid)";
      break;
    case 30020:
      why = "需要验证";
      break;
    default:
      why = "拒绝";
      break;
  }
  context.Refuse(host, "err_code " + std::to_string(code) + " " + why);
}

// Takes the play data's members (getdata and songinfo answer alike);
// true when it gave an address.
bool TakePlayData(LookupContext& context, const std::string& host,
                  const std::string& answer, Hit& hit) {
  JsonDocument play;
  play.Parse(StripKugouWrapper(answer));
  std::string url = play.GetText("data.play_url");
  if (url.empty()) url = play.GetText("data.play_backup_url");
  if (hit.song.coverUrl.empty()) hit.song.coverUrl = play.GetText("data.img");
  std::string lyrics = play.GetText("data.lyrics");
  if (!lyrics.empty()) hit.lyrics = ReplaceAll(lyrics, "\r\n", "\n");
  std::string name = play.GetText("data.song_name");
  std::string author = play.GetText("data.author_name");
  if (!name.empty()) hit.song.title = name;
  if (!author.empty()) hit.song.singer = author;
  std::string album = play.GetText("data.album_name");
  if (!album.empty()) hit.album = album;
  if (url.empty()) {
    long long code = RefusalCode(play);
    if (code != 0) NoteRefusal(context, host, code);
    return false;
  }
  hit.song.audioUrl = url;
  return true;
}

// A member whose name a path cannot hold (it begins with a digit).
std::string MemberText(const std::string& objectJson, const char* name) {
  nlohmann::json object = nlohmann::json::parse(objectJson, nullptr, false);
  if (!object.is_object()) return std::string();
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>()
                                               : std::string();
}

}  // namespace

std::string KugouSignature(
    const std::vector<std::pair<std::string, std::string>>& parameters,
    std::string_view secret) {
  std::vector<std::string> pairs;
  for (const auto& [name, value] : parameters) pairs.push_back(name + "=" + value);
  std::sort(pairs.begin(), pairs.end());
  std::string text(secret);
  for (const std::string& pair : pairs) text += pair;
  text += secret;
  return Md5Hex(text);
}

namespace {

// The signed songinfo form of a logged-in user.
bool SignedSongInfo(LookupContext& context, const KugouLogin& login,
                    const std::string& hash, Hit& hit) {
  std::vector<std::pair<std::string, std::string>> parameters = {
      {"srcappid", "2919"},  {"clientver", "20000"},
      {"clienttime", MillisecondsNow()},
      {"mid", login.mid},    {"uuid", login.mid},
      {"dfid", login.dfid},  {"appid", "1014"},
      {"platid", "4"},       {"token", login.token},
      {"userid", login.userid}, {"hash", hash}};
  std::string query;
  for (const auto& [name, value] : parameters) {
    query += (query.empty() ? "" : "&") + name + "=" + UrlEncode(value);
  }
  query += "&signature=" +
           KugouSignature(parameters, Setting("kugou", "sign_secret"));
  std::string host = LookupHost("kugou_play");
  PlatformGetOptions options;
  options.cookieKey = "kugou";
  return TakePlayData(
      context, host,
      PlatformGet(context, "https://" + host + "/play/songinfo?" + query,
                  options),
      hit);
}

// The media address, cover and lyrics of one listed item, from the first
// form that gives an address: the anonymous mobile play info, the play data
// with the user's cookie, the signed form with a logged-in cookie, the
// tracker.
void CompleteItem(LookupContext& context, const KugouLogin& login,
                  KugouItem& item, QualityTier ceiling) {
  Hit& hit = item.hit;
  // The best tier the item has at or below the ceiling; each form is asked
  // for it, then for the plain file when the tier is a better one.
  int best = 0;
  for (int t = static_cast<int>(ceiling); t >= 0; --t) {
    if (!item.hashes[t].empty()) {
      best = t;
      break;
    }
  }
  std::vector<int> tiers = {best};
  if (best != 0) tiers.push_back(0);

  auto found = [&](int tier) {
    hit.quality = std::string(QualityTierName(static_cast<QualityTier>(tier)));
    return true;
  };
  std::string mobile_host = LookupHost("kugou_mobile_play");
  for (int tier : tiers) {
    // Plain HTTP only: no cookie with it.
    PlatformGetOptions mobile;
    mobile.extraHeaders =
        std::string(kIphoneSafari) + "\r\nReferer: http://m.kugou.com";
    JsonDocument info;
    info.Parse(StripKugouWrapper(PlatformGet(
        context,
        "http://" + mobile_host + "/app/i/getSongInfo.php?cmd=playInfo&hash=" +
            item.hashes[tier],
        mobile)));
    std::string cover =
        ReplaceAll(info.GetText("album_img"), "{size}", "400");
    if (hit.song.coverUrl.empty()) hit.song.coverUrl = cover;
    std::string url = info.GetText("url");
    if (!url.empty()) {
      hit.song.audioUrl = url;
      std::string name = info.GetText("songName");
      std::string author = info.GetText("author_name");
      if (!name.empty()) hit.song.title = name;
      if (!author.empty()) hit.song.singer = author;
      found(tier);
      return;
    }
    long long code = RefusalCode(info);
    if (code != 0) NoteRefusal(context, mobile_host, code);
  }
  if (!login.cookie.empty()) {
    std::string host = LookupHost("kugou_play");
    PlatformGetOptions options;
    options.cookieKey = "kugou";
    for (int tier : tiers) {
      if (TakePlayData(context, host,
                       PlatformGet(context,
                                   "https://" + host +
                                       "/yy/index.php?r=play/getdata&hash=" +
                                       item.hashes[tier] +
                                       "&album_id=" + item.albumId,
                                   options),
                       hit)) {
        found(tier);
        return;
      }
    }
  }
  if (login.LoggedIn()) {
    for (int tier : tiers) {
      if (SignedSongInfo(context, login, item.hashes[tier], hit)) {
        found(tier);
        return;
      }
    }
  }
  // The tracker: plain HTTP, no cookie.
  const std::string& hash = item.hashes[0];
  JsonDocument tracker;
  tracker.Parse(PlatformGet(
      context, "http://" + LookupHost("kugou_tracker") +
                   "/i/v2/?cmd=25&pid=2&behavior=play&hash=" + hash + "&key=" +
                   Md5Hex(hash + Setting("kugou", "tracker_salt")) +
                   "&album_id=" + item.albumId));
  hit.song.audioUrl = tracker.GetText("url[0]");
  if (!hit.song.audioUrl.empty()) {
    found(0);
  } else {
    hit.note = login.cookie.empty() ? "酷狗没有给出播放地址(可设置登录cookie)"
                                    : "酷狗没有给出播放地址";
  }
}

}  // namespace

std::string StripKugouWrapper(std::string_view answer) {
  size_t start = answer.find(kWrapperStart);
  if (start == answer.npos) return std::string(answer);
  start += kWrapperStart.size();
  size_t end = answer.find(kWrapperEnd, start);
  return std::string(
      answer.substr(start, end == answer.npos ? answer.npos : end - start));
}

std::string KugouLookup(std::string_view keyword, LookupContext& context) {
  JsonDocument doc;
  doc.Parse(StripKugouWrapper(PlatformGet(
      context, "https://" + LookupHost("kugou_search") +
                   "/api/v3/search/song?format=json&keyword=" +
                   UrlEncode(keyword) + "&page=1&pagesize=" +
                   std::to_string(SearchItemCount(context.options())) +
                   "&showtype=1")));
  long long refused = RefusalCode(doc);
  if (refused != 0) NoteRefusal(context, LookupHost("kugou_search"), refused);
  std::vector<KugouItem> items;
  std::vector<std::string> titles;
  std::vector<bool> accompaniments;
  bool asks_accompaniment = keyword.find("伴奏") != keyword.npos;
  int count = doc.MemberCount("data.info");
  for (int i = 0; i < count; ++i) {
    const std::string at = "data.info[" + std::to_string(i) + "]";
    KugouItem item;
    item.hashes[0] = doc.GetText(at + ".hash");
    if (item.hashes[0].empty()) continue;
    item.hashes[1] = MemberText(doc.GetJson(at), "320hash");
    item.hashes[2] = doc.GetText(at + ".sqhash");
    item.albumId = IdText(doc, at + ".album_id");
    Hit& hit = item.hit;
    hit.songId = item.hashes[0];
    hit.song.title = doc.GetText(at + ".songname");
    hit.song.singer = doc.GetText(at + ".singername");
    hit.album = doc.GetText(at + ".album_name");
    hit.song.pageUrl = "https://" + LookupHost("kugou_page") + "/song/#hash=" +
                       item.hashes[0] + "&album_id=" + item.albumId;
    titles.push_back(hit.song.title);
    // The item's own mark of an accompaniment, unless one is asked for.
    accompaniments.push_back(
        !asks_accompaniment &&
        LeadingInteger(IdText(doc, at + ".Accompany")) == 1);
    items.push_back(std::move(item));
  }
  if (items.empty()) return EmptyResultMessage();

  size_t chosen = ChooseHitIndex(titles, keyword, context, accompaniments);
  std::vector<size_t> listed =
      ListedItems(items.size(), chosen, context.options());
  KugouLogin login = ReadLogin();
  QualityTier ceiling = QualityCeiling(context.options().quality);
  RunBounded(listed.size(), [&](size_t k) {
    CompleteItem(context, login, items[listed[k]], ceiling);
  });
  std::vector<Hit> hits;
  for (size_t index : listed) hits.push_back(std::move(items[index].hit));
  return ReportListedHits(context, std::move(hits), "酷狗音乐");
}

std::string KugouLyricsLookup(std::string_view keyword, LookupContext& context) {
  // Plain HTTP: the lyrics need no cookie, and none goes with them.
  PlatformGetOptions options;
  std::string base = "http://" + LookupHost("kugou_lyrics");
  std::string search = base + "/search?ver=1&man=yes&client=pc&keyword=" +
                       UrlEncode(keyword) + "&duration=&hash=";
  JsonDocument found;
  found.Parse(PlatformGet(context, search, options));
  std::string id = IdText(found, "candidates[0].id");
  std::string access_key = found.GetText("candidates[0].accesskey");
  // Both lyrics answers carry "status" 200 when they serve us.
  if (id.empty() || access_key.empty()) {
    RefuseOnCode(context, search, found, "status", {"200"}, "info");
    return std::string();
  }
  std::string download = base + "/download?ver=1&client=pc&id=" + id +
                         "&accesskey=" + access_key + "&fmt=lrc&charset=utf8";
  JsonDocument lyrics;
  lyrics.Parse(PlatformGet(context, download, options));
  // The LRC text comes with CR LF line ends; lines end in LF here.
  Hit hit;
  hit.lyrics = ReplaceAll(
      Base64Decode(lyrics.GetText("content")).value_or(std::string()), "\r\n",
      "\n");
  if (!hit.lyrics.empty()) {
    context.AddHit(hit);
  } else {
    RefuseOnCode(context, download, lyrics, "status", {"200"}, "info");
  }
  return hit.lyrics;
}

}  // namespace ambertide
