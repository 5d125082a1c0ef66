#include "lookups/kuwo.h"

#include <random>
#include <vector>

#include "config/settings.h"
#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/escape.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {
namespace {

// Kuwo escapes twice: a value can still hold "\u0026" as six characters.
std::string DecodeLeftoverEscapes(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 5 < value.size() && value[i + 1] == 'u') {
      unsigned cp = 0;
      bool ok = true;
      for (size_t k = 2; k < 6; ++k) {
        int d = HexDigitValue(value[i + k]);
        if (d < 0) ok = false;
        cp = cp * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
      }
      // Surrogate halves are left as they were written.
      if (ok && (cp < 0xD800 || cp > 0xDFFF)) {
        AppendUtf8(cp, out);
        i += 5;
        continue;
      }
    }
    out.push_back(value[i]);
  }
  return out;
}

// A value of the page: entities and leftover escapes undone.
std::string PageValue(const JsonDocument& doc, const std::string& path) {
  return UnescapeField(DecodeLeftoverEscapes(doc.GetText(path)));
}

// The best tier the item's FORMATS list offers at or below `ceiling`
// ("MP3128", "MP3H" for 320k, "ALFLAC" or "FLAC" for lossless); 128 when
// the list names none.
QualityTier ItemTier(const std::string& formats, QualityTier ceiling) {
  std::vector<std::string> names = SplitAll(formats, "|");
  auto has = [&](std::string_view name) {
    for (const std::string& n : names) {
      if (EqualsNoCase(n, name)) return true;
    }
    return false;
  };
  if (ceiling >= QualityTier::kFlac && (has("ALFLAC") || has("FLAC"))) {
    return QualityTier::kFlac;
  }
  if (ceiling >= QualityTier::k320 && has("MP3H")) return QualityTier::k320;
  return QualityTier::k128;
}

std::string_view TierBr(QualityTier tier) {
  switch (tier) {
    case QualityTier::kFlac:
      return "2000kflac";
    case QualityTier::k320:
      return "320kmp3";
    case QualityTier::k128:
      return "128kmp3";
  }
  return "128kmp3";
}

bool IsAddress(std::string_view text) {
  return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://");
}

// Nine random digits: the mobile service wants a user number, any will do.
std::string RandomUserNumber() {
  std::random_device device;
  std::uniform_int_distribution<int> digits(100000000, 999999999);
  return std::to_string(digits(device));
}

struct KuwoItem {
  Hit hit;
  std::string formats;
};

// The media address (anti.s, then the signed mobile form) and, when the
// search item had none, the cover of one listed item.
void CompleteItem(LookupContext& context, KuwoItem& item, QualityTier ceiling) {
  // The plain-HTTP services get no cookie; only the HTTPS one may carry it.
  PlatformGetOptions plain;
  PlatformGetOptions secure;
  secure.cookieKey = "kuwo";
  const std::string& rid = item.hit.songId;
  Hit& hit = item.hit;
  if (hit.song.coverUrl.empty()) {
    std::string picture = TrimWhitespace(PlatformGet(
        context,
        "http://" + LookupHost("kuwo_artist_picture") +
            "/pic.web?type=rid_pic&pictype=url&size=500&rid=" + rid,
        plain));
    if (IsAddress(picture)) hit.song.coverUrl = picture;
  }
  QualityTier tier = ItemTier(item.formats, ceiling);
  std::string query = "type=convert_url&rid=MUSIC_" + rid + "&format=" +
                      (tier == QualityTier::kFlac ? "flac" : "mp3") +
                      "&response=url";
  if (tier != QualityTier::k128) query += "&br=" + std::string(TierBr(tier));
  std::string address = TrimWhitespace(PlatformGet(
      context, "http://" + LookupHost("kuwo_anti") + "/anti.s?" + query,
      plain));
  // The answer is the address as plain text; anything else is a refusal.
  if (IsAddress(address)) {
    hit.song.audioUrl = address;
    hit.quality = std::string(QualityTierName(tier));
    return;
  }
  JsonDocument mobile;
  mobile.Parse(PlatformGet(
      context,
      "https://" + LookupHost("kuwo_mobile") + "/mobi.s?f=web&source=" +
          UrlEncode(Setting("kuwo", "mobile_source")) +
          "&from=PC&type=convert_url_with_sign&br=" + std::string(TierBr(tier)) +
          "&rid=" + rid + "&user=" + RandomUserNumber(),
      secure));
  std::string url = mobile.GetText("data.url");
  if (!IsAddress(url)) {
    // The service's own refusal: a code other than 200, with its message.
    std::string code = IdText(mobile, "code");
    if (!code.empty() && code != "200") {
      std::string message = mobile.GetText("msg");
      context.Refuse(LookupHost("kuwo_mobile"),
                     "code " + code + (message.empty() ? "" : " " + message));
    }
    hit.note = "酷我没有给出这首歌的播放地址";
    return;
  }
  hit.song.audioUrl = url;
  // The answer names what it gave; the tier asked for otherwise.
  std::string format = mobile.GetText("data.format");
  long long bitrate = LeadingInteger(IdText(mobile, "data.bitrate"));
  if (EqualsNoCase(format, "flac") || bitrate > 320) {
    hit.quality = "flac";
  } else if (bitrate >= 320) {
    hit.quality = "320";
  } else if (bitrate > 0) {
    hit.quality = "128";
  } else {
    hit.quality = std::string(QualityTierName(tier));
  }
}

}  // namespace

std::string KuwoLookup(std::string_view keyword, LookupContext& context) {
  // search.kuwo.cn answers over plain HTTP only: no cookie goes with it.
  JsonDocument doc;
  doc.Parse(PlatformGet(
      context, "http://" + LookupHost("kuwo_search") + "/r.s?all=" +
                   UrlEncode(keyword) +
                   "&ft=music&itemset=web_2013&client=kt&pn=0&rn=" +
                   std::to_string(SearchItemCount(context.options())) +
                   "&rformat=json&encoding=utf8"));
  std::vector<KuwoItem> items;
  std::vector<std::string> titles;
  int count = doc.MemberCount("abslist");
  for (int i = 0; i < count; ++i) {
    const std::string at = "abslist[" + std::to_string(i) + "]";
    std::string rid = ReplaceAll(doc.GetText(at + ".MUSICRID"), "MUSIC_", "");
    if (rid.empty()) continue;
    KuwoItem item;
    Hit& hit = item.hit;
    hit.songId = rid;
    hit.song.title = PageValue(doc, at + ".SONGNAME");
    if (hit.song.title.empty()) hit.song.title = PageValue(doc, at + ".NAME");
    hit.song.singer = PageValue(doc, at + ".ARTIST");
    hit.album = PageValue(doc, at + ".ALBUM");
    std::string picture = PageValue(doc, at + ".web_albumpic_short");
    if (!picture.empty()) {
      if (picture.rfind("120/", 0) == 0) picture = "500/" + picture.substr(4);
      hit.song.coverUrl = "https://" + LookupHost("kuwo_picture") +
                          "/star/albumcover/" + picture;
    }
    hit.song.pageUrl =
        "http://" + LookupHost("kuwo_page") + "/play_detail/" + rid;
    item.formats = PageValue(doc, at + ".FORMATS");
    titles.push_back(hit.song.title);
    items.push_back(std::move(item));
  }
  if (items.empty()) return EmptyResultMessage();

  size_t chosen = ChooseHitIndex(titles, keyword, context);
  std::vector<size_t> listed =
      ListedItems(items.size(), chosen, context.options());
  QualityTier ceiling = QualityCeiling(context.options().quality);
  RunBounded(listed.size(), [&](size_t k) {
    CompleteItem(context, items[listed[k]], ceiling);
  });
  std::vector<Hit> hits;
  for (size_t index : listed) hits.push_back(std::move(items[index].hit));
  return ReportListedHits(context, std::move(hits), "酷我音乐");
}

}  // namespace ambertide
