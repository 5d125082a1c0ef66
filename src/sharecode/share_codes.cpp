#include "sharecode/share_codes.h"

#include "sharecode/escape.h"
#include "sharecode/process_values.h"
#include "text/charset.h"
#include "text/text.h"

namespace ambertide {
namespace {

constexpr char kDefaultName[] = "Ambertide";

// A value as the card's attributes and elements can hold it: valid UTF-8
// (a lone surrogate from a "\u" escape becomes U+FFFD), no control
// character XML forbids, quotes and '<' as entities, and '&' escaped unless
// it starts a complete entity.
std::string CardText(std::string_view value) {
  std::string text = SanitizeUtf8(value);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    std::string_view rest = std::string_view(text).substr(i);
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' &&
        c != '\r') {
      out.append("\xEF\xBF\xBD");
    } else if (c == '"') {
      out.append("&#34;");
    } else if (c == '\'') {
      out.append("&#39;");
    } else if (c == '<') {
      out.append("&#60;");
    } else if (c == '&' && NumericEntityLength(rest) == 0 &&
               !rest.starts_with("&amp;") && !rest.starts_with("&lt;") &&
               !rest.starts_with("&gt;") && !rest.starts_with("&quot;") &&
               !rest.starts_with("&apos;")) {
      out.append("&#38;");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string CardTemplate() {
  return std::string(
             "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>"
             "<msg serviceID=\"2\" templateID=\"1\" action=\"web\" "
             "brief=\"【类别】\" sourceMsgId=\"0\" url=\"【链接】\" flag=\"0\" "
             "adverSign=\"0\" multiMsgFlag=\"0\"><item layout=\"2\">"
             "<audio cover=\"【图片】\" src=\"【音频】\" />"
             "<title>【标题】</title><summary>【歌手】</summary></item>"
             "<source name=\"【source】\" icon=\"") +
         CardText(CardIconUrl()) + "\"/></msg>";
}

}  // namespace

std::string BuildCqIdCode(std::int64_t id, std::string_view type, bool style) {
  std::string kind = type.empty() ? std::string("qq") : EscapeField(type, true);
  return "[CQ:music,id=" + std::to_string(id) + ",type=" + kind +
         (style ? ",style=1" : "") + "]";
}

std::string BuildCustomCqCode(std::string_view pageUrl,
                              std::string_view audioUrl, std::string_view title,
                              std::string_view singer,
                              std::string_view coverUrl) {
  std::string out = "[CQ:music,type=custom,url=";
  out.append(pageUrl).append(",audio=").append(audioUrl);
  out.append(",title=").append(title).append(",content=").append(singer);
  out.append(",image=").append(coverUrl).append("]");
  return out;
}

std::string BuildXmlCard(std::string_view pageUrl, std::string_view audioUrl,
                         std::string_view title, std::string_view singer,
                         std::string_view coverUrl, std::string_view sourceName,
                         std::string_view brief) {
  // Each value is inserted before the later placeholders are replaced, so a
  // placeholder inside a value is replaced too; the order is part of the
  // card format that bots already parse.
  // Every value is made safe for XML first (CardText), so that none can
  // close its attribute or break the document.
  std::string card = CardTemplate();
  card = ReplaceAll(card, "【source】",
                    CardText(sourceName.empty()
                                 ? std::string_view(kDefaultName)
                                 : sourceName));
  card = ReplaceAll(
      card, "【类别】",
      CardText(brief.empty() ? std::string_view(kDefaultName) : brief));
  card = ReplaceAll(card, "【音频】", CardText(audioUrl));
  card = ReplaceAll(card, "【歌手】", CardText(singer));
  card = ReplaceAll(card, "【标题】", CardText(title));
  card = ReplaceAll(card, "【链接】", CardText(pageUrl));
  card = ReplaceAll(card, "【图片】", CardText(coverUrl));
  return card;
}

}  // namespace ambertide
