// Settings read from an INI file. Every key has a default, so a missing file
// or key simply means the default.
#ifndef AMBERTIDE_CONFIG_SETTINGS_H_
#define AMBERTIDE_CONFIG_SETTINGS_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ambertide {

class Settings {
 public:
  // The built-in defaults only.
  Settings();

  // Reads `path` over the defaults (lines of any length; see SettingValue).
  // A missing file is no error. A line that
  // does not parse is skipped and reported in `error` as "FILE:LINE: ...";
  // the other lines still apply. Returns false only for that case.
  bool LoadFile(const std::string& path, std::string* error);

  // The value of `key` in `section`, or its default ("" when none exists).
  std::string Get(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key,
           std::string_view value);
  // The keys set in `section` (defaults included), in order.
  std::vector<std::string> KeysIn(std::string_view section) const;

  // The built-in defaults as (section, key, value) rows, for the README and
  // `--help`.
  static const std::vector<std::pair<std::string, std::string>>& DefaultKeys();

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// A value as it stands after "key =" in the file, without its comment (a
// ';' after white space and everything behind it) and the white space
// around it. Lines have no length limit.
std::string SettingValue(std::string_view raw);

// The settings file's place: `cliOverride` when given, else
// $AMBERTIDE_CONFIG, else $XDG_CONFIG_HOME/ambertide/ambertide.ini
// (~/.config/ambertide/ambertide.ini when XDG_CONFIG_HOME is unset).
std::string ResolveConfigPath(std::string_view cliOverride);

// The program's folder for its files: $XDG_CONFIG_HOME/ambertide, else
// ~/.config/ambertide.
std::string ConfigDirectory();

// The settings every subsystem reads. Set once at start; tests replace them.
std::shared_ptr<const Settings> CurrentSettings();
void SetCurrentSettings(Settings settings);

// Shorthand for CurrentSettings()->Get(section, key).
std::string Setting(std::string_view section, std::string_view key);

// A switch that is on by default: true unless the setting says "false" (in
// any case, white space around it ignored).
bool SettingIsOn(std::string_view section, std::string_view key);

}  // namespace ambertide

#endif  // AMBERTIDE_CONFIG_SETTINGS_H_
