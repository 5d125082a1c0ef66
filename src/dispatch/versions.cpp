#include "dispatch/versions.h"

#include <curl/curl.h>
#include <duktape.h>

#include "dispatch/startup.h"

namespace ambertide {

std::string VersionReport(std::string_view program) {
  std::string report = std::string(program) + " " + std::string(kVersionText) + "\n";
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  report += std::string("libcurl ") + (curl->version ? curl->version : "?") + "\n";
  if (curl->ssl_version != nullptr) {
    report += std::string("TLS ") + curl->ssl_version + "\n";
  }
  // Duktape is linked in; its version is the one it was built with.
  constexpr long kDuk = DUK_VERSION;
  report += "Duktape " + std::to_string(kDuk / 10000) + "." +
            std::to_string(kDuk / 100 % 100) + "." +
            std::to_string(kDuk % 100) + "\n";
  return report;
}

}  // namespace ambertide
