#include "lookups/qingting.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "lookups/user_cookie.h"
#include "sharecode/process_values.h"
#include "text/digest.h"
#include "text/text.h"

namespace ambertide {
namespace {

// The digits after the first `marker` in `url` ("" when none follow it).
std::string DigitsAfter(std::string_view url, std::string_view marker) {
  size_t at = url.find(marker);
  if (at == url.npos) return std::string();
  size_t start = at + marker.size();
  size_t end = start;
  while (end < url.size() &&
         std::isdigit(static_cast<unsigned char>(url[end]))) {
    ++end;
  }
  return std::string(url.substr(start, end - start));
}

}  // namespace

std::pair<std::string, std::string> QingtingLinkIds(std::string_view url) {
  // "channels/" also finds "vchannels/".
  std::string channel = DigitsAfter(url, "channels/");
  std::string program = DigitsAfter(url, "programs/");
  if (channel.empty() || program.empty()) return {};
  return {channel, program};
}

namespace {

constexpr std::string_view kNeedsLogin =
    "需要登录cookie(access_token、qingting_id)";

std::string AppHeaders() {
  return "User-Agent: QingTing-iOS/10.7.9.0\r\nQT-App-Version: 10.7.9.0";
}

struct ProgrammeIds {
  std::string channel;
  std::string program;
  bool Complete() const { return !channel.empty() && !program.empty(); }
};

// The ids of the item at `item`: its members, else its deep link.
ProgrammeIds ItemIds(const JsonDocument& doc, const std::string& item) {
  ProgrammeIds ids;
  ids.channel = IdText(doc, item + ".channel_id");
  ids.program = IdText(doc, item + ".program_id");
  if (!ids.Complete()) {
    auto [channel, program] = QingtingLinkIds(doc.GetText(item + ".url"));
    if (!channel.empty()) {
      ids.channel = channel;
      ids.program = program;
    }
  }
  return ids;
}

// The path of the first object (breadth first) that names a programme;
// "" when none does.
std::string FirstProgramme(const JsonDocument& doc) {
  std::vector<std::string> level = {""};
  for (int depth = 0; depth <= 6 && !level.empty(); ++depth) {
    std::vector<std::string> next;
    for (const std::string& path : level) {
      int type = doc.TypeOf(path);
      if (type == 4 && !path.empty() && ItemIds(doc, path).Complete()) {
        return path;
      }
      if (type != 4 && type != 5) continue;
      std::vector<std::string> keys;
      doc.ListKeys(path, keys);
      for (const std::string& key : keys) {
        if (type == 5) {
          next.push_back(path + "[" + key + "]");
        } else if (!key.empty() &&
                   (std::isalpha(static_cast<unsigned char>(key[0])) ||
                    key[0] == '_')) {
          next.push_back(path.empty() ? key : path + "." + key);
        }
      }
    }
    level = std::move(next);
  }
  return std::string();
}

struct QingtingItem {
  Hit hit;
  ProgrammeIds ids;
};

// The signed stream address of one programme, for a logged-in user.
void CompleteItem(LookupContext& context, const PlatformGetOptions& options,
                  const std::string& api, const std::string& token,
                  const std::string& qingtingId, const std::string& deviceId,
                  QingtingItem& item) {
  Hit& hit = item.hit;
  std::string path = "/m-bff/v1/audiostreams/channel/" + item.ids.channel +
                     "/program/" + item.ids.program;
  std::string query = "access_token=" + UrlEncode(token) +
                      "&device_id=" + UrlEncode(deviceId) +
                      "&qingting_id=" + UrlEncode(qingtingId) + "&type=play";
  std::string sign = HmacMd5Hex(Setting("qingting", "sign_key"),
                                path + "?" + query);
  JsonDocument stream;
  stream.Parse(PlatformGet(context, api + path + "?" + query + "&sign=" + sign,
                           options));
  // Each edition lists its addresses in `urls[]`, or names one `url`.
  int editions = stream.MemberCount("data.editions");
  for (int i = 0; i < editions && hit.song.audioUrl.empty(); ++i) {
    const std::string at = "data.editions[" + std::to_string(i) + "]";
    std::string url = stream.GetText(at + ".urls[0]");
    if (url.empty()) url = stream.GetText(at + ".url");
    if (!url.empty()) {
      hit.song.audioUrl = url;
      hit.quality = IdText(stream, at + ".bitrate");
    }
  }
  if (hit.song.audioUrl.empty()) {
    std::string holder = stream.FindObjectWith("", {"url"}, 6);
    if (!holder.empty()) hit.song.audioUrl = stream.GetText(holder + ".url");
  }
  if (hit.song.audioUrl.empty()) {
    std::string code = IdText(stream, "errorno");
    if (!code.empty() && code != "0") {
      std::string message = stream.GetText("errormsg");
      context.Refuse(AddressHost(api),
                     "errorno " + code + (message.empty() ? "" : " " + message));
    }
    hit.note = "蜻蜓FM没有给出播放地址";
  }
}

}  // namespace

std::string QingtingLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "qingting";
  options.extraHeaders = AppHeaders();
  std::string api = "https://" + LookupHost("qingting_api");
  JsonDocument doc;
  doc.Parse(PlatformGet(context, api + "/m-bff/v1/search/result?k=" +
                                     UrlEncode(keyword) +
                                     "&sort_type=0&page=1"
                                     "&include=program_ondemand&pagesize=" +
                                     std::to_string(std::max(
                                         30, SearchItemCount(context.options()))) +
                                     "&k_src=direct",
                        options));
  // The answer's layout is not fixed: the list that holds the first item
  // naming a programme (by its members or its deep link).
  std::string first = FirstProgramme(doc);
  if (first.empty()) return EmptyResultMessage();
  std::vector<std::string> paths = {first};
  size_t bracket = first.rfind('[');
  if (bracket != first.npos && first.back() == ']') {
    std::string list = first.substr(0, bracket);
    paths.clear();
    int count = doc.MemberCount(list);
    for (int i = 0; i < count; ++i) {
      paths.push_back(list + "[" + std::to_string(i) + "]");
    }
  }
  std::vector<QingtingItem> items;
  std::vector<std::string> titles;
  for (const std::string& item : paths) {
    QingtingItem entry;
    entry.ids = ItemIds(doc, item);
    if (!entry.ids.Complete()) continue;
    Hit& hit = entry.hit;
    hit.songId = entry.ids.program;
    hit.song.title = FirstText(doc, item, {"title", "name"});
    hit.song.singer =
        FirstText(doc, item, {"podcaster", "channel_name", "author"});
    hit.song.coverUrl = FirstText(doc, item, {"cover", "img_url", "thumb"});
    hit.album = FirstText(doc, item, {"channel_name", "channel_title"});
    hit.song.pageUrl = "https://" + LookupHost("qingting_page") +
                       "/channels/" + entry.ids.channel + "/programs/" +
                       entry.ids.program + "/";
    titles.push_back(hit.song.title);
    items.push_back(std::move(entry));
  }
  if (items.empty()) return EmptyResultMessage();

  size_t chosen = ChooseHitIndex(titles, keyword, context);
  std::vector<size_t> listed =
      ListedItems(items.size(), chosen, context.options());
  // The stream address wants a login; without one the hits keep their pages.
  // Cookie values may come percent-encoded; the query encodes them again.
  std::string token = UrlDecode(UserCookieValue("qingting", {"access_token"}));
  std::string qingting_id =
      UrlDecode(UserCookieValue("qingting", {"qingting_id"}));
  if (token.empty() || qingting_id.empty()) {
    for (size_t index : listed) items[index].hit.note = std::string(kNeedsLogin);
  } else {
    std::string device_id = UserCookieValue("qingting", {"device_id"});
    if (device_id.empty()) device_id = RandomHex32();
    RunBounded(listed.size(), [&](size_t k) {
      CompleteItem(context, options, api, token, qingting_id, device_id,
                   items[listed[k]]);
    });
  }
  std::vector<Hit> hits;
  for (size_t index : listed) hits.push_back(std::move(items[index].hit));
  return ReportListedHits(context, std::move(hits), "蜻蜓FM");
}

}  // namespace ambertide
