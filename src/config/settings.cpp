#include "config/settings.h"

#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "text/text.h"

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
    {"hosts", "netease_eapi", "interface3.music.163.com"},
    {"hosts", "kuwo_search", "search.kuwo.cn"},
    {"hosts", "kuwo_anti", "antiserver.kuwo.cn"},
    {"hosts", "kuwo_picture", "img1.kwcdn.kuwo.cn"},
    {"hosts", "kuwo_page", "www.kuwo.cn"},
    {"hosts", "kuwo_artist_picture", "artistpicserver.kuwo.cn"},
    {"hosts", "kuwo_mobile", "mobi.kuwo.cn"},
    {"kuwo", "mobile_source", "kwplayercar_ar_6.0.0.9_B_jiakong_vh.apk"},
    {"hosts", "kugou_search", "mobiles.kugou.com"},
    {"hosts", "kugou_mobile_play", "m.kugou.com"},
    {"kugou", "sign_secret", "NVPh5oo715z5DIWAeQlhMDsWXXQV4hwt"},
    {"kugou", "tracker_salt", "kgcloudv2"},
    {"hosts", "kugou_play", "wwwapi.kugou.com"},
    {"hosts", "kugou_tracker", "trackercdn.kugou.com"},
    {"hosts", "kugou_page", "www.kugou.com"},
    {"hosts", "kugou_lyrics", "lyrics.kugou.com"},
    {"hosts", "migu_search", "app.u.nf.migu.cn"},
    {"hosts", "migu_api", "app.c.nf.migu.cn"},
    {"hosts", "migu_page", "music.migu.cn"},
    {"hosts", "migu_picture", "d.musicapp.migu.cn"},
    {"hosts", "qianqian_api", "music.91q.com"},
    {"hosts", "qianqian_page", "music.91q.com"},
    {"hosts", "fivesing_search", "search.5sing.kugou.com"},
    {"hosts", "fivesing_api", "mobileapi.5sing.kugou.com"},
    {"hosts", "fivesing_page", "5sing.kugou.com"},
    {"hosts", "ximalaya_api", "www.ximalaya.com"},
    {"hosts", "ximalaya_page", "www.ximalaya.com"},
    {"hosts", "ximalaya_image", "imagev2.xmcdn.com"},
    {"ximalaya", "play_key", "aaad3e4fd540b0f79dca95606e72bf93"},
    {"hosts", "qingting_api", "app.qtfm.cn"},
    {"hosts", "qingting_page", "www.qingting.fm"},
    {"hosts", "lizhi_api", "m.lizhi.fm"},
    {"hosts", "lizhi_page", "www.lizhi.fm"},
    {"hosts", "version_primary", ""},
    {"hosts", "version_backup", ""},
    {"update", "scheme", "https"},
    {"qq", "gateway", "auto"},
    {"netease", "eapi_key", "e82ckenh8dichen8"},
    {"netease", "eapi_path", "/song/enhance/player/url/v1"},
    {"netease", "quality", ""},
    // The app id and secret 千千's web player signs with (public).
    {"qianqian", "appid", "16073360"},
    {"qianqian", "secret", "0b50b02fd0d73a9c4c8c3a781c30845f"},
    {"qianqian", "quality", ""},
    {"migu", "channel", "0146951"},
    {"migu", "uid", "1234"},
    // HQ and SQ need a login: the standard tone unless asked.
    {"migu", "quality", "128"},
    {"qq", "quality", "best"},
    {"search", "skip_accompaniment", "true"},
    // `ambertide-cli check`: per platform (short name), a keyword that
    // finds a well-known song or programme there.
    {"check", "qq", "晴天"},
    {"check", "netease", "晴天"},
    {"check", "qianqian", "晴天"},
    {"check", "kuwo", "晴天"},
    {"check", "kugou", "晴天"},
    {"check", "5sing", "牵丝戏"},
    {"check", "migu", "晴天"},
    {"check", "lyrics", "晴天"},
    {"check", "ximalaya", "郭德纲 相声"},
    {"check", "qingting", "郭德纲 相声"},
    {"check", "lizhi", "晚安"},
    {"download", "write_tags", "true"},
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
    {"network", "user_agent",
     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
     "like Gecko) Chrome/142.0.0.0 Safari/537.36"},
    {"window", "caption", "Ambertide 1.9.6"},
    {"qingting", "sign_key", "99@b8#571(bb38_b"},
    {"window", "skin", "默认"},
    {"window", "aero", "false"},
};

std::mutex current_mutex;
std::shared_ptr<const Settings> current = std::make_shared<Settings>();

// inih reads lines into a buffer of a couple of hundred bytes, while a login
// cookie is often longer. So the lines are handed to it one at a time, and a
// key's value travels beside the line: inih sees the name and a reference
// to the value, which OnEntry resolves. inih keeps reading sections,
// comments and names, and reporting the lines it cannot read.
constexpr char kValueMark = '\x01';

struct LineSource {
  std::string_view text;
  size_t pos = 0;
  std::vector<std::string> values;
};

// A line inih reports as broken: one too long for its buffer that is not a
// key line.
constexpr char kBrokenLine[] = "\x02";

char* ReadLine(char* str, int num, void* stream) {
  auto* source = static_cast<LineSource*>(stream);
  if (source->pos >= source->text.size() || num < 16) return nullptr;
  size_t end = source->text.find('\n', source->pos);
  if (end == std::string_view::npos) end = source->text.size();
  std::string_view line = source->text.substr(source->pos, end - source->pos);
  source->pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Every line stands on its own: an indented line is no continuation.
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    line.remove_prefix(1);
  }
  std::string passed;
  size_t separator = line.find_first_of("=:");
  char first = line.empty() ? '\0' : line.front();
  if (first == '\0' || first == ';' || first == '#' || first == '[' ||
      separator == std::string_view::npos) {
    passed = std::string(line);
  } else {
    passed = std::string(line.substr(0, separator)) + "=" + kValueMark +
             std::to_string(source->values.size());
    source->values.emplace_back(line.substr(separator + 1));
  }
  if (passed.size() + 2 > static_cast<size_t>(num)) {
    passed = first == ';' || first == '#' ? std::string(1, first) : kBrokenLine;
  }
  std::memcpy(str, passed.data(), passed.size());
  str[passed.size()] = '\n';
  str[passed.size() + 1] = '\0';
  return str;
}

struct ParseState {
  Settings* settings;
  LineSource* source;
};

int OnEntry(void* user, const char* section, const char* name,
            const char* value) {
  auto* state = static_cast<ParseState*>(user);
  std::string text = value;
  if (!text.empty() && text.front() == kValueMark) {
    size_t index = std::strtoul(text.c_str() + 1, nullptr, 10);
    if (index < state->source->values.size()) {
      text = SettingValue(state->source->values[index]);
    }
  }
  state->settings->Set(section, name, text);
  return 1;
}

}  // namespace

std::string SettingValue(std::string_view raw) {
  // A ';' starts a comment only after white space, so "p@ss;word" is whole.
  for (size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == ';' && (raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
      raw = raw.substr(0, i);
      break;
    }
  }
  size_t begin = raw.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return std::string();
  size_t end = raw.find_last_not_of(" \t");
  return std::string(raw.substr(begin, end - begin + 1));
}

Settings::Settings() {
  for (const DefaultRow& row : kDefaults) {
    values_[Key(row.section, row.key)] = row.value;
  }
}

bool Settings::LoadFile(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return true;
  std::ostringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  int rc = -1;
  if (!file.bad()) {
    LineSource source;
    source.text = text;
    if (source.text.starts_with("\xEF\xBB\xBF")) source.text.remove_prefix(3);
    ParseState state{this, &source};
    rc = ini_parse_stream(&ReadLine, &source, &OnEntry, &state);
  }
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

std::vector<std::string> Settings::KeysIn(std::string_view section) const {
  std::string prefix = Key(section, "");
  std::vector<std::string> keys;
  for (auto it = values_.lower_bound(prefix);
       it != values_.end() && it->first.starts_with(prefix); ++it) {
    keys.push_back(it->first.substr(prefix.size()));
  }
  return keys;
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
  return ConfigDirectory() + "/ambertide.ini";
}

std::string ConfigDirectory() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = ".config";
  }
  return base + "/ambertide";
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

bool SettingIsOn(std::string_view section, std::string_view key) {
  return !EqualsNoCase(TrimWhitespace(Setting(section, key)), "false");
}

}  // namespace ambertide
