#include "config/settings.h"

#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ambertide {
namespace {

std::string Key(std::string_view section, std::string_view key) {
  std::string k(section);
  k.push_back('.');
  k.append(key);
  return k;
}

// Section, key, default value.
struct DefaultRow {
  const char* section;
  const char* key;
  const char* value;
};

constexpr DefaultRow kDefaults[] = {
    {"hosts", "qq_api", "c.y.qq.com"},
    {"hosts", "qq_key_fallback", "base.music.qq.com"},
    {"hosts", "qq_stream", "dl.stream.qqmusic.qq.com"},
    {"hosts", "qq_picture", "y.gtimg.cn"},
    {"hosts", "qq_page", "i.y.qq.com"},
    {"hosts", "qq_gateway", "u.y.qq.com"},
    {"hosts", "netease_api", "music.163.com"},
    {"hosts", "netease_page", "music.163.com"},
    {"hosts", "kuwo_search", "search.kuwo.cn"},
    {"hosts", "kuwo_anti", "antiserver.kuwo.cn"},
    {"hosts", "kuwo_picture", "img1.kwcdn.kuwo.cn"},
    {"hosts", "kuwo_page", "www.kuwo.cn"},
    {"hosts", "kugou_search", "mobilecdn.kugou.com"},
    {"hosts", "kugou_play", "wwwapi.kugou.com"},
    {"hosts", "kugou_tracker", "trackercdn.kugou.com"},
    {"hosts", "kugou_page", "www.kugou.com"},
    {"hosts", "kugou_lyrics", "lyrics.kugou.com"},
    {"hosts", "migu_search", "m.music.migu.cn"},
    {"hosts", "migu_api", "app.c.nf.migu.cn"},
    {"hosts", "migu_page", "music.migu.cn"},
    {"hosts", "fivesing_search", "search.5sing.kugou.com"},
    {"hosts", "fivesing_api", "mobileapi.5sing.kugou.com"},
    {"hosts", "fivesing_page", "5sing.kugou.com"},
    {"hosts", "yiting_search", "so.1ting.com"},
    {"hosts", "yiting_page", "h5.1ting.com"},
    {"hosts", "ximalaya_api", "www.ximalaya.com"},
    {"hosts", "ximalaya_page", "www.ximalaya.com"},
    {"hosts", "ximalaya_image", "imagev2.xmcdn.com"},
    {"hosts", "qingting_api", "app.qtfm.cn"},
    {"hosts", "qingting_page", "www.qingting.fm"},
    {"hosts", "lizhi_api", "m.lizhi.fm"},
    {"hosts", "lizhi_page", "www.lizhi.fm"},
    {"hosts", "version_primary", ""},
    {"hosts", "version_backup", ""},
    {"qq", "gateway", "auto"},
    {"search", "skip_accompaniment", "true"},
    {"search", "any_order", "qq,netease,kugou,kuwo,migu,qianqian"},
    {"serve", "listen", "127.0.0.1:8181"},
    {"serve", "token", ""},
    {"serve", "cache_seconds", "600"},
    {"serve", "empty_cache_seconds", "30"},
    {"serve", "redis", ""},
    {"serve", "workers", "0"},
    {"serve", "queue", "256"},
    {"serve", "rate", "5"},
    {"serve", "burst", "10"},
    {"serve", "log", "plain"},
    {"serve", "io_timeout_seconds", "10"},
    {"onebot", "command", "点歌"},
    {"onebot", "secret", ""},
    {"urls", "home_page", ""},
    {"urls", "release_post", ""},
    {"urls", "card_icon", "https://y.qq.com/favicon.ico"},
    {"tls", "ca_bundle", ""},
    {"network", "proxy", ""},
    {"network", "proxy_user", ""},
    {"network", "proxy_password", ""},
    {"window", "caption", "Ambertide 1.9.6"},
    {"qingting", "sign_key", ""},
    {"window", "skin", "默认"},
    {"window", "aero", "false"},
};

std::mutex current_mutex;
std::shared_ptr<const Settings> current = std::make_shared<Settings>();

struct ParseState {
  Settings* settings;
};

int OnEntry(void* user, const char* section, const char* name,
            const char* value) {
  auto* state = static_cast<ParseState*>(user);
  state->settings->Set(section, name, value);
  return 1;
}

}  // namespace

Settings::Settings() {
  for (const DefaultRow& row : kDefaults) {
    values_[Key(row.section, row.key)] = row.value;
  }
}

bool Settings::LoadFile(const std::string& path, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return true;
  ParseState state{this};
  int rc = ini_parse_file(file, &OnEntry, &state);
  std::fclose(file);
  if (rc == 0) return true;
  if (error != nullptr) {
    *error = rc > 0 ? path + ":" + std::to_string(rc) +
                          ": this line is not of the form 'key = value' or "
                          "'[section]'; it was skipped"
                    : path + ": the settings file could not be read";
  }
  return false;
}

std::string Settings::Get(std::string_view section,
                          std::string_view key) const {
  auto it = values_.find(Key(section, key));
  return it == values_.end() ? std::string() : it->second;
}

void Settings::Set(std::string_view section, std::string_view key,
                   std::string_view value) {
  values_[Key(section, key)] = std::string(value);
}

const std::vector<std::pair<std::string, std::string>>&
Settings::DefaultKeys() {
  static const auto* rows = [] {
    auto* list = new std::vector<std::pair<std::string, std::string>>();
    for (const DefaultRow& row : kDefaults) {
      list->emplace_back(Key(row.section, row.key), row.value);
    }
    return list;
  }();
  return *rows;
}

std::string ResolveConfigPath(std::string_view cliOverride) {
  if (!cliOverride.empty()) return std::string(cliOverride);
  if (const char* env = std::getenv("AMBERTIDE_CONFIG"); env && *env) {
    return env;
  }
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = ".config";
  }
  return base + "/ambertide/ambertide.ini";
}

std::shared_ptr<const Settings> CurrentSettings() {
  std::lock_guard<std::mutex> lock(current_mutex);
  return current;
}

void SetCurrentSettings(Settings settings) {
  auto next = std::make_shared<const Settings>(std::move(settings));
  std::lock_guard<std::mutex> lock(current_mutex);
  current = std::move(next);
}

std::string Setting(std::string_view section, std::string_view key) {
  return CurrentSettings()->Get(section, key);
}

}  // namespace ambertide
