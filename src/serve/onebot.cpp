/*
 * Turns OneBot JSON into events and song requests, and songs into CQ-coded replies.
 * ReadOneBotEvent sorts a frame by kind and flattens its message to CQ-coded text, whichever shape
 * it arrived in; ParseSongRequest takes such text apart, from leading at codes through the command
 * to platform, keyword and rank. In the other direction, the MusicCode overloads and NotFoundText
 * escape their values so that typed brackets are not read as codes. SignatureMatches and
 * SecretsEqual check secrets by comparing digests.
 */
#include "serve/onebot.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include "lookups/platform_table.h"
#include "sharecode/share_codes.h"
#include "text/text.h"

namespace ambertide {
namespace {

using Json = nlohmann::json;

// Takes an id as a number or as a string of digits, "123" giving 123. A missing field, an empty
// string or a stray character gives 0, so callers read 0 as "no id".
std::int64_t IdOf(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  }
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    std::int64_t value = 0;
    for (char c : s) {
      // The bound is tested before multiplying, so that value * 10 + 9 still fits in an int64; a
      // longer id reads as 0.
      if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10) return 0;
      value = value * 10 + (c - '0');
    }
    return value;
  }
  return 0;
}

std::string TextOf(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// One segment {"type": "text", "data": {"text": "..."}} as CQ-coded text.
std::string SegmentText(const Json& segment) {
  if (!segment.is_object()) return "";
  std::string type = TextOf(segment, "type");
  auto data_it = segment.find("data");
  // A named object, so that `data` can refer either to it or to the segment's own data without a
  // copy.
  const Json empty = Json::object();
  const Json& data =
      data_it != segment.end() && data_it->is_object() ? *data_it : empty;
  // Brackets typed by a user are escaped here, so ParseSongRequest does not take them for a real
  // code. Commas stay as they are.
  if (type == "text") return CqEscapeText(TextOf(data, "text"));
  if (type.empty()) return "";
  std::string code = "[CQ:" + type;
  // {"type": "at", "data": {"qq": 123}} becomes "[CQ:at,qq=123]", and "123" as a string gives the
  // same. Nulls, arrays and nested objects are left out.
  for (auto it = data.begin(); it != data.end(); ++it) {
    std::string value;
    if (it->is_string()) {
      value = it->get<std::string>();
    } else if (it->is_number() || it->is_boolean()) {
      value = it->dump();
    } else {
      continue;
    }
    code += "," + it.key() + "=" + CqEscape(value);
  }
  return code + "]";
}

// These ASCII bytes do not occur inside a multi-byte UTF-8 character, so trimming byte by byte
// cannot split one.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  // The full-width space U+3000.
  while (s.substr(0, 3) == "\xE3\x80\x80") {
    // Blanks and full-width spaces may alternate, so the blanks are stripped again after each one.
    s.remove_prefix(3);
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  }
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  while (s.size() >= 3 && s.substr(s.size() - 3) == "\xE3\x80\x80") {
    s.remove_suffix(3);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  }
  return s;
}

// The qq value of an at code "[CQ:at,qq=123]" (or "all"), or "".
std::string AtTarget(std::string_view code) {
  // Searched for rather than expected first: SegmentText writes the keys in sorted order, so a
  // "name" field would come before "qq".
  size_t at = code.find("qq=");
  if (at == code.npos) return "";
  std::string_view rest = code.substr(at + 3);
  size_t end = rest.find_first_of(",]");
  return std::string(rest.substr(0, end));
}

const PlatformEntry* PlatformNamed(std::string_view word) {
  if (word.empty()) return nullptr;
  // Numbers are keywords ("点歌 2 晴天" is unusual; "点歌 1989" is common).
  if (word.find_first_not_of("0123456789") == word.npos) return nullptr;
  for (const PlatformEntry& entry : Platforms()) {
    // A closed platform, or one without a lookup, is not recognised; its name then stays part of
    // the keyword.
    if (entry.closed || entry.lookup == nullptr) continue;
    std::string_view label = entry.label;
    constexpr std::string_view kMusic = "音乐";
    std::string_view short_label = label;
    // A label "QQ音乐" would also answer to "QQ". The label must be longer than the suffix, so the
    // short form is not empty.
    if (label.size() > kMusic.size() &&
        label.substr(label.size() - kMusic.size()) == kMusic) {
      short_label = label.substr(0, label.size() - kMusic.size());
    }
    if (word == label || word == short_label ||
        EqualsNoCase(word, entry.shortName)) {
      return &entry;
    }
  }
  return nullptr;
}

// Splits off the last blank-separated word.
bool SplitLast(std::string_view s, std::string_view* head,
               std::string_view* last) {
  // "晴天 2" splits into "晴天" and "2". A lone "2" has no blank and gives false, so it remains a
  // keyword.
  size_t pos = s.find_last_of(" \t");
  if (pos == s.npos) return false;
  *head = Trim(s.substr(0, pos));
  *last = s.substr(pos + 1);
  return !head->empty();
}

std::string Hex(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

}  // namespace

OneBotEvent ReadOneBotEvent(std::string_view body) {
  OneBotEvent event;
  // With exceptions off, bad JSON comes back as a discarded value and the event keeps its default
  // kind, kInvalid.
  Json object = Json::parse(body, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return event;
  event.selfId = IdOf(object, "self_id");
  std::string post_type = TextOf(object, "post_type");
  // Answers to actions are told from events by having "echo" and no post_type.
  if (post_type.empty() && object.contains("echo")) {
    event.kind = OneBotEvent::kResponse;
    const Json& echo = object["echo"];
    // A string echo is taken without its quotes and other JSON is dumped, so 7 and "7" both come
    // out as 7.
    event.echo = echo.is_string() ? echo.get<std::string>() : echo.dump();
    event.retcode = IdOf(object, "retcode");
    return event;
  }
  if (post_type == "meta_event") {
    event.kind = OneBotEvent::kMeta;
    return event;
  }
  if (post_type != "message") {
    event.kind = OneBotEvent::kOther;
    return event;
  }
  event.messageType = TextOf(object, "message_type");
  if (event.messageType != "private" && event.messageType != "group") {
    event.kind = OneBotEvent::kOther;
    return event;
  }
  event.kind = OneBotEvent::kMessage;
  event.userId = IdOf(object, "user_id");
  event.groupId = IdOf(object, "group_id");
  auto message = object.find("message");
  if (message != object.end() && message->is_string()) {
    event.text = message->get<std::string>();
  } else if (message != object.end() && message->is_array()) {
    for (const Json& segment : *message) event.text += SegmentText(segment);
  } else if (message != object.end() && message->is_object()) {
    event.text = SegmentText(*message);
  } else {
    // Reached when "message" is missing or of another type; an empty array gives empty text
    // instead.
    event.text = TextOf(object, "raw_message");
  }
  return event;
}

std::optional<SongRequest> ParseSongRequest(std::string_view text,
                                            std::string_view command,
                                            std::int64_t selfId) {
  if (command.empty()) return std::nullopt;
  std::string_view s = TrimLeft(text);
  // Leading at codes: only the bot's own (any one when selfId is 0).
  while (s.substr(0, 7) == "[CQ:at,") {
    // The first ']' does end the code, because a bracket inside a value is written as "&#93;".
    size_t end = s.find(']');
    if (end == s.npos) return std::nullopt;
    std::string target = AtTarget(s.substr(0, end + 1));
    // An at code for "all" fails this test too, since its target is not the bot's number.
    if (selfId != 0 && target != std::to_string(selfId)) return std::nullopt;
    s = TrimLeft(s.substr(end + 1));
  }
  // A prefix test only: "点歌晴天", with no blank after the command, also asks for "晴天".
  if (s.substr(0, command.size()) != command) return std::nullopt;
  s = Trim(s.substr(command.size()));
  if (s.empty()) return std::nullopt;
  SongRequest request;
  // Faces, pictures and other codes in the request are not part of the
  // keyword.
  std::string rest;
  // "晴天[CQ:face,id=1]" leaves "晴天". A code that is never closed drops the rest of the text with
  // it.
  while (!s.empty()) {
    size_t code = s.find("[CQ:");
    rest.append(s.substr(0, code));
    if (code == s.npos) break;
    size_t end = s.find(']', code);
    if (end == s.npos) break;
    s.remove_prefix(end + 1);
  }
  s = rest;
  s = Trim(s);
  if (s.empty()) return std::nullopt;
  // The message's own escapes stand for the characters typed.
  rest = std::string(s);
  // Decoding waits until the codes are cut out; earlier, a typed "[" would have looked like the
  // start of one.
  rest = ReplaceAll(rest, "&#91;", "[");
  rest = ReplaceAll(rest, "&#93;", "]");
  rest = ReplaceAll(rest, "&#44;", ",");
  // Last, so that "&amp;#91;" yields the typed "&#91;" and is not decoded a second time into "[".
  rest = ReplaceAll(rest, "&amp;", "&");
  // The assignments to `rest` replaced the storage `s` was viewing, so the view has to be taken
  // again.
  s = rest;
  size_t space = s.find_first_of(" \t");
  if (space != s.npos) {
    // The platform is split off before the rank: "qq 晴天 2" leaves "晴天 2" for the next step. A
    // platform name alone has no blank after it and is searched for as a keyword.
    if (const PlatformEntry* entry = PlatformNamed(s.substr(0, space))) {
      std::string_view after = Trim(s.substr(space + 1));
      if (!after.empty()) {
        request.platform = entry->index;
        s = after;
      }
    }
  }
  std::string_view head;
  std::string_view last;
  // Two digits at most, so "晴天 1989" stays a whole keyword and stoi cannot overflow. A 0, or a
  // number above kMaxListCount, also stays in the keyword.
  if (SplitLast(s, &head, &last) && !last.empty() && last.size() <= 2 &&
      last.find_first_not_of("0123456789") == last.npos) {
    int rank = std::stoi(std::string(last));
    if (rank >= 1 && rank <= kMaxListCount) {
      request.rank = rank;
      s = head;
    }
  }
  request.keyword = std::string(Trim(s));
  if (request.keyword.empty()) return std::nullopt;
  return request;
}

std::string CqEscapeText(std::string_view text) {
  // The ampersand goes first; later it would turn the "&#91;" made from "[" into "&amp;#91;".
  std::string s = ReplaceAll(text, "&", "&amp;");
  s = ReplaceAll(s, "[", "&#91;");
  return ReplaceAll(s, "]", "&#93;");
}

std::string CqEscape(std::string_view text) {
  return ReplaceAll(CqEscapeText(text), ",", "&#44;");
}

std::string MusicCode(int platform, const std::string& songId,
                      const SongInfo& song) {
  const PlatformEntry* entry = FindPlatform(platform);
  // An id of digits only also needs no escaping in the code below. An empty id, letters or more
  // than 19 digits lead to the custom code.
  bool numeric = !songId.empty() && songId.size() <= 19 &&
                 songId.find_first_not_of("0123456789") == songId.npos;
  if (entry != nullptr && !entry->cqType.empty() && numeric) {
    return "[CQ:music,type=" + std::string(entry->cqType) + ",id=" + songId +
           "]";
  }
  return BuildCustomCqCode(CqEscape(song.pageUrl), CqEscape(song.audioUrl),
                           CqEscape(song.title), CqEscape(song.singer),
                           CqEscape(song.coverUrl));
}

std::string MusicCode(const SearchReport& report) {
  if (!report.found) return "";
  SongInfo song = report.song();
  // Commas may already be encoded in these fields. They are decoded in the copy, because the other
  // overload escapes again and would turn "&#44;" into "&amp;#44;".
  for (std::string* field : {&song.pageUrl, &song.audioUrl, &song.title,
                             &song.singer, &song.coverUrl}) {
    *field = ReplaceAll(*field, "&#44;", ",");
  }
  std::string id =
      report.lookup.hits.empty() ? "" : report.lookup.hits.front().songId;
  return MusicCode(report.platform, id, song);
}

std::string NotFoundText(std::string_view keyword) {
  return "没有找到：" + CqEscapeText(keyword);
}

bool SecretsEqual(std::string_view a, std::string_view b) {
  // Equal-length digests, so neither the length nor the first difference
  // shows in the time taken.
  unsigned char da[SHA256_DIGEST_LENGTH];
  unsigned char db[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(a.data()), a.size(), da);
  SHA256(reinterpret_cast<const unsigned char*>(b.data()), b.size(), db);
  // Both digests have the same size whatever the inputs, so secrets of different lengths need no
  // check of their own.
  return CRYPTO_memcmp(da, db, sizeof(da)) == 0;
}

bool SignatureMatches(std::string_view secret, std::string_view body,
                      std::string_view signature) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
           reinterpret_cast<const unsigned char*>(body.data()), body.size(),
           mac, &length) == nullptr) {
    return false;
  }
  // HMAC-SHA1 yields 20 bytes, so this is "sha1=" and 40 hex digits.
  std::string expected = "sha1=" + Hex(mac, length);
  std::string given(signature);
  // Hex digits sent in upper case are accepted; the "sha1=" prefix still has to be in lower case.
  for (char& c : given) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return SecretsEqual(expected, given);
}

}  // namespace ambertide
