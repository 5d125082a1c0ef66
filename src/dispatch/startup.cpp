/*
 * Loads the settings once and spreads them over the process-wide values that lookups use. A file
 * that fails to load does not stop the start: the remaining steps run with what `settings` holds.
 * The values are read from the local object, which is handed over as the current settings at the
 * very end.
 */
#include "dispatch/startup.h"

#include <sys/stat.h>

#include <atomic>

#include "config/settings.h"
#include "sharecode/process_values.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

// True when `settings` hold a login cookie or a password.
bool HoldsSecrets(const Settings& settings) {
  // Only a value that is not empty counts; a bare key holds no secret.
  if (!settings.Get("network", "proxy_password").empty()) return true;
  for (const std::string& key : settings.KeysIn("cookies")) {
    if (!settings.Get("cookies", key).empty()) return true;
  }
  return false;
}

// Told once per process.
std::atomic<bool> secrets_warned{false};

}  // namespace

void PrepareProcess(std::string_view configOverride, std::string* warning) {
  SetEmptyResultMessage("结果为空，请换个搜索词");
  SetOutputMode(4);
  Settings settings;
  std::string error;
  std::string path = ResolveConfigPath(configOverride);
  if (!settings.LoadFile(path, &error) && warning != nullptr) {
    *warning = error;
  }
  struct stat info;
  // The exchange stands last so that the one warning is used up only when it is really written.
  // Mode 0644 leaves 044 after the mask and warns; 0600 leaves 0.
  if (warning != nullptr && HoldsSecrets(settings) &&
      stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) &&
      !secrets_warned.exchange(true)) {
    if (!warning->empty()) *warning += "\n";
    *warning += path +
                ": holds cookies or passwords but other users may read it; "
                "chmod 600 it";
  }
  SetCaBundle(settings.Get("tls", "ca_bundle"));
  SetCardIconUrl(settings.Get("urls", "card_icon"));
  SetDefaultProxy(settings.Get("network", "proxy"),
                  settings.Get("network", "proxy_user"),
                  settings.Get("network", "proxy_password"));
  // Moves `settings` away, so each Get has to come before it.
  SetCurrentSettings(std::move(settings));
}

}  // namespace ambertide
