// Chat-bot share codes: the CQ music codes and the QQ XML card. The builders
// take values that are already escaped with EscapeField.
#ifndef AMBERTIDE_SHARECODE_SHARE_CODES_H_
#define AMBERTIDE_SHARECODE_SHARE_CODES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace ambertide {

// "[CQ:music,id=<id>,type=<type>]" (",style=1" before "]" with `style`); an
// empty type means "qq", any other type is escaped with commas protected.
std::string BuildCqIdCode(std::int64_t id, std::string_view type,
                          bool style = false);

// "[CQ:music,type=custom,url=...,audio=...,title=...,content=...,image=...]".
std::string BuildCustomCqCode(std::string_view pageUrl,
                              std::string_view audioUrl, std::string_view title,
                              std::string_view singer,
                              std::string_view coverUrl);

// The one-line XML card, well-formed whatever the values hold: each value
// is made valid UTF-8 without the control characters XML forbids, and its
// quotes, "<" and any "&" that starts no complete entity are escaped.
std::string BuildXmlCard(std::string_view pageUrl, std::string_view audioUrl,
                         std::string_view title, std::string_view singer,
                         std::string_view coverUrl, std::string_view sourceName,
                         std::string_view brief);

}  // namespace ambertide

#endif  // AMBERTIDE_SHARECODE_SHARE_CODES_H_
