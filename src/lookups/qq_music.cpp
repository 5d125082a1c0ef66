#include "lookups/qq_music.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "lookups/user_cookie.h"
#include "script/json_document.h"
#include "sharecode/process_values.h"
#include "sharecode/share_codes.h"
#include "text/text.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

constexpr char kClassicItem[] = "data.song.list[0]";
constexpr char kGatewayPath[] = "/cgi-bin/musicu.fcg";
constexpr char kWebReferer[] = "Referer: https://y.qq.com/";
constexpr char kJsonBody[] = "Content-Type: application/json";
// The Android client's own build; the mobile search method answers it.
constexpr char kAndroidVersion[] = "14090508";
constexpr char kAndroidAgent[] = "User-Agent: QQMusic 14090508(android 12)";
constexpr char kPaidNote[] = "付费歌曲，需要登录";
constexpr char kNoKeyNote[] = "未能取得播放地址";
// The key service answers at once or not at all.
constexpr int kKeyTimeoutSeconds = 1;

std::string Host(std::string_view key) { return Setting("hosts", key); }

// A body asked with format=json comes bare, but a JSONP wrapper
// "callback({...})" has been seen on the same address: parse what is inside.
bool ParseAnswer(JsonDocument& doc, std::string_view text) {
  if (doc.Parse(text)) return true;
  size_t open = text.find('(');
  size_t close = text.rfind(')');
  if (open == text.npos || close == text.npos || close < open) return false;
  for (size_t i = 0; i < open; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '_' && c != '$' && !std::isspace(c)) {
      return false;
    }
  }
  return doc.Parse(text.substr(open + 1, close - open - 1));
}

// The key service's "key", from the web API host and, when that gives none,
// once from the fallback host. May be empty: the address is built anyway.
std::string FetchVkey(LookupContext* context, const std::string& guid) {
  JsonDocument doc;
  ParseAnswer(doc, LookupGetBytes(*context,
                                  "http://" + Host("qq_api") +
                                      "/base/fcgi-bin/fcg_musicexpress.fcg?"
                                      "json=3&format=json&guid=" +
                                      guid,
                                  kKeyTimeoutSeconds));
  std::string vkey = doc.GetText("key");
  if (!vkey.empty()) return vkey;
  doc.Reset();
  ParseAnswer(doc,
              LookupGetBytes(*context,
                             "http://" + Host("qq_key_fallback") +
                                 "/fcgi-bin/fcg_musicexpress.fcg?json=3&loginUin="
                                 "{0}&format=json&inCharset=GB2312&outCharset="
                                 "GB2312&notice=0&platform=yqq&needNewCode=0",
                             kKeyTimeoutSeconds));
  return doc.GetText("key");
}

std::string ClassicSearchUrl(std::string_view keyword, int count) {
  return "https://" + Host("qq_api") +
         "/soso/fcgi-bin/client_search_cp?format=json&p=1&n=" +
         std::to_string(count) +
         "&aggr=1&lossless=0&cr=1&new_json=1&w=" + UrlEncode(keyword, true);
}

// ---------------------------------------------------------------------------
// The login a user may give as the [cookies] qq setting.

struct QqLogin {
  std::string cookie;
  std::string uin = "0";
  std::string authst;
};

// "o0123456" and "0123456" are the same account; anything but digits is not
// an account number.
std::string UinOf(std::string value) {
  if (!value.empty() && (value[0] == 'o' || value[0] == 'O')) value.erase(0, 1);
  if (value.empty()) return std::string();
  for (char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::string();
  }
  return value;
}

QqLogin ReadLogin() {
  QqLogin login;
  login.cookie = TrimWhitespace(Setting("cookies", "qq"));
  if (login.cookie.empty()) return login;
  std::string uin = UinOf(CookieValue(login.cookie, "uin"));
  if (uin.empty()) uin = UinOf(CookieValue(login.cookie, "p_uin"));
  if (!uin.empty()) login.uin = uin;
  login.authst = CookieValue(login.cookie, "qqmusic_key");
  if (login.authst.empty())
    login.authst = CookieValue(login.cookie, "qm_keyst");
  return login;
}

// ---------------------------------------------------------------------------
// The items of a search answer, whichever form it came in.

struct QqItem {
  std::string id;
  std::string mid;
  std::string mediaMid;
  std::string title;
  std::string singer;
  std::string albumMid;
  std::string albumName;
};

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

// The gateway's form (`id`, `mid`, `title`, `album.mid`, `file.media_mid`)
// and the classic search's old flat form (`songid`, `songmid`, `songname`,
// `albummid`, `media_mid` or `strMediaMid`).
std::vector<QqItem> ReadItems(const JsonDocument& doc,
                              const std::string& list) {
  std::vector<QqItem> items;
  int n = std::min(doc.MemberCount(list), 100);
  for (int i = 0; i < n; ++i) {
    std::string at = list + "[" + std::to_string(i) + "]";
    QqItem item;
    item.id = FirstId(doc, at, {"id", "songid"});
    if (item.id.empty()) continue;
    item.mid = FirstText(doc, at, {"mid", "songmid"});
    item.mediaMid =
        FirstText(doc, at, {"file.media_mid", "media_mid", "strMediaMid"});
    item.title = FirstText(doc, at, {"title", "name", "songname"});
    item.singer = JoinSingers(doc, at);
    item.albumMid = FirstText(doc, at, {"album.mid", "albummid"});
    item.albumName =
        FirstText(doc, at, {"album.title", "album.name", "albumname"});
    items.push_back(std::move(item));
  }
  return items;
}

// The service's own refusal: a non-zero `code` at the top or in the module's
// answer (2001 is the login demand of a retired search method).
std::string RefusalOf(const JsonDocument& doc, const std::string& module) {
  std::vector<std::string> paths = {"code"};
  if (!module.empty()) paths.push_back(module + ".code");
  for (const std::string& path : paths) {
    if (doc.TypeOf(path) != 2) continue;
    std::string code = doc.GetText(path);
    if (code != "0") return "code " + code;
  }
  return std::string();
}

// ---------------------------------------------------------------------------
// The searches, started together and read in the order they are preferred.

struct SearchPlan {
  FetchRequest request;
  std::string list;    // where the answer holds its items
  std::string module;  // the gateway module's answer key, "" for classic
};

// What the searches share with the lookup that started them. The lookup
// may return before a less preferred search ends; from then on that search
// reports to nobody, and only this state keeps it alive.
class SearchRace {
 public:
  explicit SearchRace(LookupContext* context, size_t count)
      : context_(context), done_(count, false), items_(count) {}

  static void Start(const std::shared_ptr<SearchRace>& race, size_t index,
                    SearchPlan plan) {
    auto shared = std::make_shared<SearchPlan>(std::move(plan));
    if (!StartDetached([race, index, shared] { Run(race, index, *shared); })) {
      race->Finish(index, {}, {}, {}, "", "");  // no thread: no search
    }
  }

  static void Run(const std::shared_ptr<SearchRace>& race, size_t index,
                  const SearchPlan& plan) {
    LookupContext scratch;
    std::string body = LookupFetch(scratch, plan.request);
    JsonDocument doc;
    std::vector<QqItem> items;
    std::string refusal;
    // "No results" (subcode 10003) may still carry a stale item.
    if (ParseAnswer(doc, body) && doc.GetText("subcode") != "10003") {
      items = ReadItems(doc, plan.list);
      refusal = RefusalOf(doc, plan.module);
    }
    // The client's own refusals (an answer too large) travel as well.
    race->Finish(index, std::move(items), scratch.Requests(),
                 scratch.Refusals(), AddressHost(plan.request.url), refusal);
  }

  // Waits for the first preferred search with items (or, with `anyHit`, for
  // whichever search has items first); false when none has any.
  bool Wait(bool anyHit, size_t* index, std::vector<QqItem>* items) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      for (size_t i = 0; i < done_.size(); ++i) {
        if (done_[i] && !items_[i].empty()) {
          *index = i;
          *items = items_[i];
          return true;
        }
        if (!done_[i] && !anyHit) break;
      }
      if (std::all_of(done_.begin(), done_.end(), [](bool d) { return d; })) {
        return false;
      }
      changed_.wait(lock);
    }
  }

  // The lookup is over; later answers are dropped.
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    context_ = nullptr;
  }

 private:
  void Finish(size_t index, std::vector<QqItem> items,
              const std::vector<RequestRecord>& records,
              const std::vector<std::pair<std::string, std::string>>& refused,
              const std::string& host, const std::string& refusal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (context_ != nullptr) {
      for (const RequestRecord& record : records)
        context_->RecordRequest(record);
      for (const auto& [at, why] : refused) context_->Refuse(at, why);
      if (!refusal.empty()) context_->Refuse(host, refusal);
    }
    done_[index] = true;
    items_[index] = std::move(items);
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  LookupContext* context_;
  std::vector<bool> done_;
  std::vector<std::vector<QqItem>> items_;
};

std::string RandomDigits(size_t count) {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  std::string digits;
  std::uniform_int_distribution<int> digit(0, 9);
  digits += static_cast<char>('1' + digit(engine) % 9);
  while (digits.size() < count)
    digits += static_cast<char>('0' + digit(engine));
  return digits;
}

std::string JsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The classic single-item search, and its old answer form (no
// `new_json`), which still answers when the new form is empty.
SearchPlan ClassicSearch(std::string_view keyword, int count) {
  SearchPlan plan;
  plan.request.url = ClassicSearchUrl(keyword, count);
  plan.request.timeoutSeconds = 1;
  plan.list = "data.song.list";
  return plan;
}

SearchPlan OldFormSearch(std::string_view keyword, int count) {
  SearchPlan plan;
  plan.request.url = "https://" + Host("qq_api") +
                     "/soso/fcgi-bin/client_search_cp?format=json&p=1&n=" +
                     std::to_string(count) + "&w=" + UrlEncode(keyword, true) +
                     "&cr=1&t=0";
  plan.request.extraHeaders = "Referer: https://y.qq.com";
  plan.request.timeoutSeconds = 1;
  plan.list = "data.song.list";
  return plan;
}

// The Android client's search method; the desktop one demands a login.
SearchPlan MobileSearch(std::string_view keyword, int count) {
  nlohmann::json body = {{"comm",
                          {{"ct", "11"},
                           {"cv", kAndroidVersion},
                           {"v", kAndroidVersion},
                           {"tmeAppID", "qqmusic"},
                           {"QIMEI36", "0"},
                           {"uid", "0"},
                           {"format", "json"},
                           {"inCharset", "utf-8"},
                           {"outCharset", "utf-8"}}},
                         {"req",
                          {{"module", "music.search.SearchCgiService"},
                           {"method", "DoSearchForQQMusicMobile"},
                           {"param",
                            {{"search_type", 0},
                             {"query", std::string(keyword)},
                             {"page_num", 1},
                             {"num_per_page", count},
                             {"grp", 1},
                             {"highlight", 0},
                             {"searchid", RandomDigits(18)}}}}}};
  SearchPlan plan;
  plan.request.url = "https://" + Host("qq_gateway") + kGatewayPath;
  plan.request.method = 1;
  plan.request.postData = JsonText(body);
  plan.request.extraHeaders = std::string(kAndroidAgent) + "\r\n" + kJsonBody;
  plan.request.timeoutSeconds = 1;
  plan.list = "req.data.body.item_song";
  plan.module = "req";
  return plan;
}

// ---------------------------------------------------------------------------
// The per-song play key, POSTed for every tier of every listed hit at once.

struct Tier {
  const char* prefix;
  const char* extension;
  const char* quality;
};

constexpr Tier kTiers[] = {{"F000", ".flac", "flac"},
                           {"M800", ".mp3", "320"},
                           {"M500", ".mp3", "128"},
                           {"C400", ".m4a", "m4a"}};

// The tiers to take, best first: everything at or below the wanted quality.
std::vector<const Tier*> TierOrder(const LookupContext& context) {
  std::string wanted = WantedQuality(context, "qq");
  size_t start = 0;
  for (size_t i = 0; i < std::size(kTiers); ++i) {
    if (EqualsNoCase(wanted, kTiers[i].quality)) start = i;
  }
  std::vector<const Tier*> order;
  for (size_t i = start; i < std::size(kTiers); ++i) {
    // Lossless is for the field list; a chat card plays the others.
    if (i == 0 && OutputMode() != 4) continue;
    order.push_back(&kTiers[i]);
  }
  return order;
}

std::string FileName(const Tier& tier, const QqItem& item) {
  return std::string(tier.prefix) + item.mediaMid + tier.extension;
}

// sip[0] + purl by file name, from one answer of the key service.
struct KeyAnswer {
  bool answered = false;  // the answer listed files at all
  std::vector<std::pair<std::string, std::string>> urls;  // name, address
};

KeyAnswer AskPlayKeys(LookupContext& context, const char* module,
                      const char* method, const std::vector<std::string>& files,
                      const std::vector<std::string>& mids,
                      const QqLogin& login) {
  nlohmann::json types = nlohmann::json::array();
  for (size_t i = 0; i < files.size(); ++i) types.push_back(0);
  nlohmann::json comm = {
      {"uin", login.uin}, {"format", "json"}, {"ct", 24}, {"cv", 0}};
  if (!login.authst.empty()) comm["authst"] = login.authst;
  nlohmann::json body = {{"req_1",
                          {{"module", module},
                           {"method", method},
                           {"param",
                            {{"filename", files},
                             {"guid", UnixTimeText(true)},
                             {"songmid", mids},
                             {"songtype", types},
                             {"uin", login.uin},
                             {"loginflag", 1},
                             {"platform", "20"}}}}},
                         {"loginUin", login.uin},
                         {"comm", comm}};
  FetchRequest request;
  request.url = "https://" + Host("qq_gateway") + kGatewayPath;
  request.method = 1;
  request.postData = JsonText(body);
  request.extraHeaders = std::string(kWebReferer) + "\r\n" + kJsonBody;
  request.timeoutSeconds = kKeyTimeoutSeconds;
  // The login goes to QQ's own gateway only, over TLS.
  request.cookies = login.cookie;
  request.mergeCookies = false;

  KeyAnswer answer;
  JsonDocument doc;
  if (!ParseAnswer(doc, LookupFetch(context, request))) return answer;
  std::string refusal = RefusalOf(doc, "req_1");
  if (!refusal.empty()) {
    context.Refuse(AddressHost(request.url), "play key " + refusal);
  }
  std::string info = "req_1.data.midurlinfo";
  int count = doc.MemberCount(info);
  std::string sip = doc.GetText("req_1.data.sip[0]");
  answer.answered = count > 0;
  for (int i = 0; i < count; ++i) {
    std::string entry = info + "[" + std::to_string(i) + "]";
    // Entries name their file; when they do not, they stand in request order.
    std::string name = doc.GetText(entry + ".filename");
    if (name.empty() && static_cast<size_t>(i) < files.size()) name = files[i];
    std::string purl = doc.GetText(entry + ".purl");
    if (!purl.empty() && !sip.empty())
      answer.urls.emplace_back(name, sip + purl);
  }
  return answer;
}

std::string UrlOf(const KeyAnswer& answer, const std::string& file) {
  for (const auto& [name, url] : answer.urls) {
    if (name == file) return url;
  }
  return std::string();
}

std::string PageUrl(const std::string& song_id) {
  return "http://" + Host("qq_page") + "/v8/playsong.html?_wv=1&songid=" +
         song_id + "&souce=qqaio&ADTAG=aiodiange";
}

std::string CoverUrl(const std::string& album_mid) {
  return "https://" + Host("qq_picture") + "/music/photo_new/T002R500x500M000" +
         album_mid + ".jpg?max_age=2592000";
}

Hit GatewayHit(const QqItem& item) {
  Hit hit;
  hit.song.title = item.title;
  hit.song.singer = item.singer;
  hit.song.pageUrl = PageUrl(item.id);
  hit.song.coverUrl = CoverUrl(item.albumMid);
  hit.album = item.albumName;
  hit.songId = item.id;
  return hit;
}

// Fills each hit's media address with its best tier that opens; a hit
// nothing opens keeps an empty address and says why.
void FillPlayAddresses(LookupContext& context, const std::vector<QqItem>& items,
                       std::vector<Hit>& hits) {
  QqLogin login = ReadLogin();
  std::vector<std::string> files;
  std::vector<std::string> mids;
  for (const QqItem& item : items) {
    for (const Tier& tier : kTiers) {
      files.push_back(FileName(tier, item));
      mids.push_back(item.mid);
    }
  }
  std::vector<const Tier*> order = TierOrder(context);
  bool answered = false;
  auto apply = [&](const KeyAnswer& answer) {
    answered = answered || answer.answered;
    bool any = false;
    for (size_t h = 0; h < hits.size(); ++h) {
      if (!hits[h].song.audioUrl.empty()) continue;
      for (const Tier* tier : order) {
        std::string url = UrlOf(answer, FileName(*tier, items[h]));
        if (url.empty()) continue;
        hits[h].song.audioUrl = url;
        hits[h].quality = tier->quality;
        any = true;
        break;
      }
    }
    return any;
  };
  if (!apply(AskPlayKeys(context, "vkey.GetVkeyServer", "CgiGetVkey", files,
                         mids, login))) {
    apply(AskPlayKeys(context, "music.vkey.GetVkey", "UrlGetVkey", files, mids,
                      login));
  }
  for (Hit& hit : hits) {
    if (hit.song.audioUrl.empty()) hit.note = answered ? kPaidNote : kNoKeyNote;
  }
}

// ---------------------------------------------------------------------------
// The classic path: the global key and the single-item search.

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

// The stream address the classic interface gives, by the sizes the hit
// reports, into the hit with its tier.
void SetClassicAudio(const JsonDocument& doc, const std::string& item,
                     const std::string& media_mid, const std::string& tail,
                     Hit& hit) {
  struct File {
    const char* prefix;
    const char* extension;
    const char* quality;
  } file = {"/C200", ".m4a", "m4a"};
  if (SizePresent(doc, item, "size_flac") && OutputMode() == 4) {
    file = {"/F000", ".flac", "flac"};
  } else if (SizePresentEither(doc, item, "size_320")) {
    file = {"/M800", ".mp3", "320"};
  } else if (SizePresentEither(doc, item, "size_128")) {
    file = {"/M500", ".mp3", "128"};
  }
  hit.song.audioUrl = Concat({"http://", Host("qq_stream"), file.prefix,
                              media_mid, file.extension, "?vkey=", tail});
  hit.quality = file.quality;
}

std::string StreamAddress(const std::string& media_mid, const std::string& vkey,
                          const std::string& guid) {
  return "http://" + Host("qq_stream") + "/C100" + media_mid +
         ".m4a?vkey=" + vkey + "&guid=" + guid + "&uin=0&fromtag=53";
}

std::string CqIdCode(const std::string& song_id) {
  return BuildCqIdCode(LeadingInteger(song_id), "qq");
}

std::string ClassicLookup(std::string_view keyword, LookupContext& context,
                          int answerKind) {
  std::string guid = UnixTimeText(true);
  // Nothing orders the key and the search: they run at the same time.
  auto vkey_future = std::async(std::launch::async, FetchVkey, &context, guid);
  FetchRequest request = ClassicSearch(keyword, 1).request;
  JsonDocument doc;
  if (ParseAnswer(doc, LookupFetch(context, request))) {
    std::string refusal = RefusalOf(doc, "");
    if (!refusal.empty()) context.Refuse(AddressHost(request.url), refusal);
  }
  std::string item = kClassicItem;
  std::string song_id = IdText(doc, item + ".id");
  std::string vkey = vkey_future.get();
  if (song_id.empty()) return EmptyResultMessage();
  std::string album_mid = doc.GetText(item + ".album.mid");
  std::string media_mid = doc.GetText(item + ".file.media_mid");
  if (answerKind == 1) return StreamAddress(media_mid, vkey, guid);
  if (answerKind == 2) return song_id;

  Hit hit;
  hit.songId = song_id;
  hit.song.title = FirstText(doc, item, {"title", "name"});
  hit.song.singer = JoinSingers(doc, item);
  hit.album = FirstText(doc, item, {"album.name", "album.title"});
  if (OutputMode() == 2) {
    context.AddHit(std::move(hit));
    return CqIdCode(song_id);
  }
  std::string tail = vkey + "&guid=" + guid + "&uin=0&fromtag=53";
  SetClassicAudio(doc, item, media_mid, tail, hit);
  hit.song.pageUrl = PageUrl(song_id);
  hit.song.coverUrl = CoverUrl(album_mid);
  return HitResultText(context, std::move(hit), "QQ音乐");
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

// `auto` and `musicu`: the searches at once, the play key POSTed, no link
// offered that does not play.
std::string GatewayLookup(std::string_view keyword, LookupContext& context,
                          int answerKind, Gateway gateway) {
  const LookupOptions& options = context.options();
  int count = SearchItemCount(options);
  std::vector<SearchPlan> plans;
  if (gateway == Gateway::kAuto) {
    // The classic search asks for one item unless we list.
    plans.push_back(ClassicSearch(keyword, options.listCount > 1 ? count : 1));
    plans.push_back(OldFormSearch(keyword, count));
  }
  plans.push_back(MobileSearch(keyword, count));
  auto race = std::make_shared<SearchRace>(&context, plans.size());
  for (size_t i = 0; i < plans.size(); ++i) {
    SearchRace::Start(race, i, std::move(plans[i]));
  }
  // The CQ id code needs only the song id: any search's hit will do.
  bool id_only = answerKind == 0 && OutputMode() == 2;
  size_t index = 0;
  std::vector<QqItem> items;
  bool found = race->Wait(id_only, &index, &items);
  race->Leave();
  if (!found) return EmptyResultMessage();

  std::vector<std::string> titles;
  for (const QqItem& item : items) titles.push_back(item.title);
  size_t chosen = ChooseHitIndex(titles, keyword, context);
  const QqItem& first = items[chosen];
  if (answerKind == 1) {
    std::string guid = UnixTimeText(true);
    return StreamAddress(first.mediaMid, FetchVkey(&context, guid), guid);
  }
  if (answerKind == 2) return first.id;
  if (id_only) {
    context.AddHit(GatewayHit(first));
    return CqIdCode(first.id);
  }

  std::vector<QqItem> listed;
  for (size_t i : ListedItems(items.size(), chosen, options)) {
    listed.push_back(items[i]);
  }
  std::vector<Hit> hits;
  for (const QqItem& item : listed) hits.push_back(GatewayHit(item));
  FillPlayAddresses(context, listed, hits);
  return ReportListedHits(context, std::move(hits), "QQ音乐");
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
  if (gateway == Gateway::kClassic) {
    return ClassicLookup(keyword, context, answerKind);
  }
  return GatewayLookup(keyword, context, answerKind, gateway);
}

}  // namespace ambertide
