#include "lookups/qingting.h"

#include <ctime>

#include "config/settings.h"
#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/digest.h"
#include "text/text.h"

namespace ambertide {
namespace {

std::string AppHeaders() {
  return "User-Agent: QingTing-iOS/10.7.9.0\r\nQT-App-Version: 10.7.9.0";
}

std::string FirstText(const JsonDocument& doc, const std::string& item,
                      std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = doc.GetText(item + "." + name);
    if (!value.empty()) return value;
  }
  return std::string();
}

}  // namespace

std::string QingtingLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "qingting";
  options.extraHeaders = AppHeaders();
  std::string api = "https://" + LookupHost("qingting_api");
  JsonDocument doc;
  doc.Parse(PlatformGet(context, api +
                            "/m-bff/v1/search/result?k=" + UrlEncode(keyword) +
                            "&sort_type=0&page=1&include=program_ondemand"
                            "&pagesize=30&k_src=direct",
                        options));
  // The answer's layout is not fixed: the first item that names both ids.
  std::string item = FindObjectWith(doc, "", {"channel_id", "program_id"});
  if (item.empty()) return EmptyResultMessage();
  std::string channel = IdText(doc, item + ".channel_id");
  std::string program = IdText(doc, item + ".program_id");
  if (channel.empty() || program.empty()) return EmptyResultMessage();

  SongInfo song;
  song.title = FirstText(doc, item, {"title", "name"});
  song.singer = FirstText(doc, item, {"podcaster", "channel_name", "author"});
  song.coverUrl = FirstText(doc, item, {"cover", "img_url", "thumb"});
  song.pageUrl = "https://" + LookupHost("qingting_page") + "/channels/" +
                 channel + "/programs/" + program + "/";
  std::string key = Setting("qingting", "sign_key");
  if (!key.empty()) {
    std::string path =
        "/m-bff/v1/audiostreams/channel/" + channel + "/program/" + program;
    std::string query = "access_token=&device_id=" + RandomHex32() +
                        "&qingting_id=&t=" + std::to_string(std::time(nullptr));
    std::string sign = HmacMd5Hex(key, path + "?" + query);
    JsonDocument stream;
    stream.Parse(
        PlatformGet(context, api + path + "?" + query + "&sign=" + sign, options));
    std::string holder = FindObjectWith(stream, "", {"url"});
    if (!holder.empty()) song.audioUrl = stream.GetText(holder + ".url");
  }
  return HitResultText(context, song, "蜻蜓FM");
}

}  // namespace ambertide
