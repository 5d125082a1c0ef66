#include "lookups/lookup_support.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "config/settings.h"
#include "web/http_client.h"

namespace ambertide {

std::string LookupHost(std::string_view key) { return Setting("hosts", key); }

std::string PlatformGet(const std::string& url,
                        const PlatformGetOptions& options) {
  FetchRequest request;
  request.url = url;
  request.extraHeaders = options.extraHeaders;
  request.timeoutSeconds = options.timeoutSeconds;
  std::string cookies = options.cookieKey.empty()
                            ? std::string()
                            : Setting("cookies", options.cookieKey);
  if (!options.extraCookies.empty()) {
    cookies = cookies.empty() ? options.extraCookies
                              : cookies + "; " + options.extraCookies;
  }
  request.cookies = cookies;
  request.mergeCookies = false;
  return WinHttpFetch(request);
}

std::string IdText(const JsonDocument& doc, const std::string& path) {
  if (doc.TypeOf(path) == 2) {
    double id = doc.GetNumber(path);
    if (std::isfinite(id) && id == std::floor(id) && std::fabs(id) < 1e18) {
      char buffer[32];
      std::snprintf(buffer, sizeof(buffer), "%.0f", id);
      return buffer;
    }
  }
  return doc.GetText(path);
}

std::string JoinMembers(const JsonDocument& doc, const std::string& listPath,
                        std::string_view member, std::string_view separator) {
  std::string joined;
  int n = doc.MemberCount(listPath);
  for (int i = 0; i < n; ++i) {
    if (i > 0) joined += separator;
    joined += doc.GetText(listPath + "[" + std::to_string(i) + "]." +
                          std::string(member));
  }
  return joined;
}

std::string FindObjectWith(const JsonDocument& doc, const std::string& root,
                           const std::vector<std::string>& members,
                           int maxDepth) {
  std::vector<std::string> level = {root};
  for (int depth = 0; depth <= maxDepth && !level.empty(); ++depth) {
    std::vector<std::string> next;
    for (const std::string& path : level) {
      int type = doc.TypeOf(path);
      if (type == 4) {
        bool all = true;
        for (const std::string& member : members) {
          all = all && doc.HasMember((path.empty() ? "" : path + ".") + member);
        }
        if (all) return path;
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

std::string AbsoluteAddress(const std::string& address,
                            const std::string& base) {
  if (address.empty() || address.rfind("http://", 0) == 0 ||
      address.rfind("https://", 0) == 0) {
    return address;
  }
  if (address.rfind("//", 0) == 0) return "https:" + address;
  return base + (address[0] == '/' ? "" : "/") + address;
}

}  // namespace ambertide
