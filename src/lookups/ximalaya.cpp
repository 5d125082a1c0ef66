#include "lookups/ximalaya.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "config/settings.h"
#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {
namespace {

constexpr std::string_view kNeedsLogin = "需要登录cookie";

// The 16 key bytes of 32 hex digits; "" for anything else.
std::string KeyBytes(std::string_view hex) {
  if (hex.size() != 32) return std::string();
  std::string key;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigitValue(hex[i]);
    int lo = HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::string();
    key.push_back(static_cast<char>(hi * 16 + lo));
  }
  return key;
}

// The platform's own refusal: `ret` other than 0 and 200, or a risk-control
// answer ({"data":{"reason":"risk invalid"}}); "" when there is none.
std::string RefusalText(const JsonDocument& doc) {
  std::string reason = doc.GetText("data.reason");
  if (!reason.empty()) return reason;
  std::string ret = IdText(doc, "ret");
  if (!ret.empty() && ret != "0" && ret != "200") {
    std::string message = doc.GetText("msg");
    return "ret " + ret + (message.empty() ? "" : " " + message);
  }
  return std::string();
}

// The track's address from the play page's base information (encrypted),
// else from the older audio form.
void CompleteItem(LookupContext& context, const PlatformGetOptions& options,
                  const std::string& api, Hit& hit) {
  std::string host = AddressHost(api);
  JsonDocument info;
  info.Parse(PlatformGet(context,
                         api + "/mobile-playpage/track/v3/baseInfo/" +
                             MillisecondsNow() + "?device=web&trackId=" +
                             hit.songId + "&trackQualityLevel=2",
                         options));
  std::string key = Setting("ximalaya", "play_key");
  int count = info.MemberCount("trackInfo.playUrlList");
  for (int i = 0; i < count; ++i) {
    const std::string at = "trackInfo.playUrlList[" + std::to_string(i) + "]";
    std::string url = DecryptXimalayaAddress(info.GetText(at + ".url"), key);
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) {
      hit.song.audioUrl = url;
      hit.quality = info.GetText(at + ".type");
      return;
    }
  }
  std::string refused = RefusalText(info);
  if (!refused.empty()) context.Refuse(host, refused);
  JsonDocument audio;
  audio.Parse(PlatformGet(
      context, api + "/revision/play/v1/audio?id=" + hit.songId + "&ptype=1",
      options));
  hit.song.audioUrl = audio.GetText("data.src");
  if (hit.song.audioUrl.empty()) hit.note = "喜马拉雅没有给出播放地址";
}

}  // namespace

std::string DecryptXimalayaAddress(std::string_view encrypted,
                                   std::string_view keyHex) {
  std::string key = KeyBytes(keyHex);
  if (key.empty() || encrypted.empty()) return std::string();
  // URL-safe base64, with or without its padding.
  std::string text(TrimWhitespace(encrypted));
  for (char& c : text) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (text.size() % 4 != 0) text.push_back('=');
  std::optional<std::string> data = Base64Decode(text);
  if (!data || data->empty() || data->size() % 16 != 0) return std::string();

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(
      EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!cipher) return std::string();
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
  // PKCS#7 padding is checked and removed by the final step.
  if (EVP_DecryptInit_ex(cipher.get(), EVP_aes_128_ecb(), nullptr, key_bytes,
                         nullptr) != 1) {
    return std::string();
  }
  std::vector<unsigned char> plain(data->size() + 16);
  int written = 0;
  int last = 0;
  if (EVP_DecryptUpdate(cipher.get(), plain.data(), &written,
                        reinterpret_cast<const unsigned char*>(data->data()),
                        static_cast<int>(data->size())) != 1 ||
      EVP_DecryptFinal_ex(cipher.get(), plain.data() + written, &last) != 1) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(plain.data()),
                     static_cast<size_t>(written + last));
}

std::string XimalayaLookup(std::string_view keyword, LookupContext& context) {
  std::string api = "https://" + LookupHost("ximalaya_api");
  // Anonymous searches and plays are refused by risk control: without the
  // user's own login nothing is asked.
  if (TrimWhitespace(Setting("cookies", "ximalaya")).empty()) {
    context.Refuse(LookupHost("ximalaya_api"), kNeedsLogin);
    return EmptyResultMessage();
  }
  PlatformGetOptions options;
  options.cookieKey = "ximalaya";
  options.extraHeaders =
      "Referer: https://www.ximalaya.com/\r\n" + std::string(kDesktopBrowser);
  JsonDocument doc;
  doc.Parse(PlatformGet(
      context, api + "/revision/search/main?core=track&kw=" +
                   UrlEncode(keyword) + "&page=1&rows=" +
                   std::to_string(SearchItemCount(context.options())) +
                   "&spellchecker=true&condition=relation&device=iPhone",
      options));
  std::string refused = RefusalText(doc);
  if (!refused.empty()) context.Refuse(LookupHost("ximalaya_api"), refused);

  std::vector<Hit> items;
  std::vector<std::string> titles;
  int count = doc.MemberCount("data.track.docs");
  for (int i = 0; i < count; ++i) {
    const std::string at = "data.track.docs[" + std::to_string(i) + "]";
    Hit hit;
    hit.songId = IdText(doc, at + ".id");
    if (hit.songId.empty()) continue;
    hit.song.title = doc.GetText(at + ".title");
    hit.song.singer = doc.GetText(at + ".nickname");
    hit.album = doc.GetText(at + ".albumTitle");
    hit.song.coverUrl = AbsoluteAddress(
        doc.GetText(at + ".coverPath"),
        "https://" + LookupHost("ximalaya_image"));
    hit.song.pageUrl =
        "https://" + LookupHost("ximalaya_page") + "/sound/" + hit.songId;
    titles.push_back(hit.song.title);
    items.push_back(std::move(hit));
  }
  if (items.empty()) return EmptyResultMessage();

  size_t chosen = ChooseHitIndex(titles, keyword, context);
  std::vector<size_t> listed =
      ListedItems(items.size(), chosen, context.options());
  RunBounded(listed.size(), [&](size_t k) {
    CompleteItem(context, options, api, items[listed[k]]);
  });
  std::vector<Hit> hits;
  for (size_t index : listed) hits.push_back(std::move(items[index]));
  return ReportListedHits(context, std::move(hits), "喜马拉雅");
}

}  // namespace ambertide
