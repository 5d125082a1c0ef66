// OneBot v11: reading the events an implementation posts or sends, the song
// request command in a message, and the music codes the bot answers with.
#ifndef AMBERTIDE_SERVE_ONEBOT_H_
#define AMBERTIDE_SERVE_ONEBOT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/search_report.h"
#include "lookups/hit_choice.h"

namespace ambertide {

// What one event frame or post is.
struct OneBotEvent {
  enum Kind {
    kInvalid,   // not a JSON object
    kMessage,   // a private or group message
    kMeta,      // heartbeat, lifecycle
    kResponse,  // the answer to one of our actions (it has "echo")
    kOther,     // notices, requests, anything else
  };
  Kind kind = kInvalid;
  std::string messageType;  // "private" or "group"
  std::int64_t selfId = 0;
  std::int64_t userId = 0;
  std::int64_t groupId = 0;
  // The message as CQ-coded text (an array of segments is turned into it).
  std::string text;
  std::string echo;  // kResponse
  std::int64_t retcode = 0;
};

// Reads one event; never throws.
OneBotEvent ReadOneBotEvent(std::string_view body);

// A song request: "点歌 晴天", "点歌 网易 晴天", "点歌 晴天 2".
struct SongRequest {
  int platform = -1;  // -1: any platform
  std::string keyword;
  int rank = 1;  // 1-based; a trailing number 1..30 after the keyword
};

// The request in `text` when, after leading [CQ:at,...] codes of the bot
// (`selfId`; 0 accepts any at code) and blanks, it starts with `command`
// and a keyword follows. A platform named by its label, the label without
// "音乐", or its short name may come first.
std::optional<SongRequest> ParseSongRequest(std::string_view text,
                                            std::string_view command,
                                            std::int64_t selfId);

// The CQ escapes of a value inside a code: & [ ] ,
std::string CqEscape(std::string_view text);
// The same for plain message text: & [ ]
std::string CqEscapeText(std::string_view text);

// The music code for a hit of `platform`: "[CQ:music,type=qq,id=...]" (or
// type=163) when the platform has an id code and the id is a number, else
// the custom music code with page, audio, title, singer and cover.
std::string MusicCode(int platform, const std::string& songId,
                      const SongInfo& song);
// The code for a search's first hit; "" when it found nothing.
std::string MusicCode(const SearchReport& report);

// "没有找到：" + keyword.
std::string NotFoundText(std::string_view keyword);

// True when `signature` is "sha1=" + the lower-case hex HMAC-SHA1 of `body`
// under `secret`; compared in constant time.
bool SignatureMatches(std::string_view secret, std::string_view body,
                      std::string_view signature);

// Compares two secrets in time independent of where they differ.
bool SecretsEqual(std::string_view a, std::string_view b);

}  // namespace ambertide

#endif  // AMBERTIDE_SERVE_ONEBOT_H_
