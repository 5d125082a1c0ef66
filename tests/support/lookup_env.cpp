#include "support/lookup_env.h"

#include <chrono>
#include <filesystem>
#include <map>

#include "config/settings.h"
#include "lookups/lookup_support.h"
#include "sharecode/process_values.h"
#include "web/http_client.h"

namespace ambertide::testing {
namespace {

// section -> key -> value
using Rows = std::map<std::string, std::map<std::string, std::string>>;

Rows LoopbackRows(const LoopbackServer& server,
                  const std::vector<std::vector<std::string>>& extra) {
  Rows rows;
  for (const auto& [dotted, value] : Settings::DefaultKeys()) {
    if (dotted.rfind("hosts.", 0) == 0) {
      rows["hosts"][dotted.substr(6)] = server.host();
    }
  }
  rows["tls"]["ca_bundle"] = server.ca();
  for (const auto& row : extra) rows[row[0]][row[1]] = row[2];
  return rows;
}

}  // namespace

LoopbackHosts::LoopbackHosts(
    const LoopbackServer& server,
    const std::vector<std::vector<std::string>>& extra) {
  Settings settings;
  for (const auto& [section, keys] : LoopbackRows(server, extra)) {
    for (const auto& [key, value] : keys) settings.Set(section, key, value);
  }
  SetCaBundle(server.ca());
  SetCurrentSettings(std::move(settings));
}

LoopbackHosts::~LoopbackHosts() {
  // Searches a lookup no longer waits for (QQ's less preferred ones) end
  // against these hosts, not against whatever the next settings say.
  WaitForDetached(std::chrono::seconds(10));
  SetCurrentSettings(Settings());
  SetCaBundle("");
  ResetProcessValues();
}

std::string WriteLoopbackConfig(
    const TempDir& dir, const LoopbackServer& server,
    const std::vector<std::vector<std::string>>& extra) {
  std::string text;
  for (const auto& [section, keys] : LoopbackRows(server, extra)) {
    text += "[" + section + "]\n";
    for (const auto& [key, value] : keys) text += key + " = " + value + "\n";
  }
  // Private, as a settings file holding cookies should be.
  std::string file = dir.Write("ambertide.ini", text);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
  return file;
}

}  // namespace ambertide::testing
