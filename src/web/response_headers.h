// Reading a response's raw header block.
#ifndef AMBERTIDE_WEB_RESPONSE_HEADERS_H_
#define AMBERTIDE_WEB_RESPONSE_HEADERS_H_

#include <string>
#include <string_view>

namespace ambertide {

struct HeaderFacts {
  // The status line from its 10th character ("HTTP/1.1 200 OK" gives
  // "200 OK"); empty for a block too short to hold one.
  std::string status;
  // "a=1; b=2": the name=value pair of every "Set-Cookie" line, in order.
  std::string cookies;
  // The value of the last "Location: " line (name case ignored).
  std::string location;
};

HeaderFacts ReadResponseHeaders(std::string_view raw);

}  // namespace ambertide

#endif  // AMBERTIDE_WEB_RESPONSE_HEADERS_H_
