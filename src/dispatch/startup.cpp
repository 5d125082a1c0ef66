#include "dispatch/startup.h"

#include "config/settings.h"
#include "sharecode/process_values.h"
#include "web/http_client.h"

namespace ambertide {

void PrepareProcess(std::string_view configOverride, std::string* warning) {
  SetEmptyResultMessage("结果为空，请换个搜索词");
  SetOutputMode(4);
  Settings settings;
  std::string error;
  if (!settings.LoadFile(ResolveConfigPath(configOverride), &error) &&
      warning != nullptr) {
    *warning = error;
  }
  SetCaBundle(settings.Get("tls", "ca_bundle"));
  SetCardIconUrl(settings.Get("urls", "card_icon"));
  SetDefaultProxy(settings.Get("network", "proxy"),
                  settings.Get("network", "proxy_user"),
                  settings.Get("network", "proxy_password"));
  SetCurrentSettings(std::move(settings));
}

}  // namespace ambertide
