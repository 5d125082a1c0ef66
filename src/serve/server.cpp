/*
 * Runs the HTTP and WebSocket service: a few Asio threads read requests and write answers, while a
 * worker pool runs the lookups. An HttpSession reads one request, hands it to Impl::Handle with a
 * callback, and writes the answer once the callback has posted it back to the session's strand. An
 * upgrade on the OneBot path moves the socket to a WebSocketSession, whose frames go to
 * HandleFrame. Searches from these routes meet in Impl::Search and its cache; only a `mode` lookup
 * goes to the pool directly. Stop needs the Asio threads until the pending answers are written, so
 * it joins them last.
 */
#include "serve/server.h"

// clang-format off
// Before Boost.Asio: 1.74 uses std::exchange without including <utility>.
#include <utility>
// clang-format on

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <ctime>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "dispatch/any_search.h"
#include "dispatch/search_report.h"
#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
#include "lookups/lookup_support.h"
#include "lookups/platform_table.h"
#include "serve/metrics.h"
#include "serve/onebot.h"
#include "serve/rate_limiter.h"
#include "serve/search_cache.h"
#include "serve/worker_pool.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using Request = http::request<http::string_body>;

// What a route answers, and what the request's log line says about it.
struct Answer {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  // "-" in these three stands for "does not apply" in the log line; routes that run no search
  // leave them so.
  std::string platform = "-";
  std::string outcome = "-";
  std::string cache = "-";
};

Answer JsonAnswer(int status, const Json& value) {
  Answer answer;
  answer.status = status;
  answer.body = JsonText(value);
  return answer;
}

Answer ErrorAnswer(int status, const std::string& message) {
  return JsonAnswer(status, Json{{"error", message}});
}

Answer TextAnswer(int status, std::string body) {
  Answer answer;
  answer.status = status;
  answer.contentType = "text/plain; charset=utf-8";
  answer.body = std::move(body);
  return answer;
}

// The query values, decoded ("+" is a space).
std::vector<std::pair<std::string, std::string>> QueryValues(
    std::string_view query) {
  std::vector<std::pair<std::string, std::string>> values;
  // Empty pairs are skipped and a name without "=" gets an empty value: "a=1&&b" gives ("a", "1")
  // and ("b", ""). Repeated names are all kept, in order.
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == query.npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string name(pair.substr(0, eq));
    std::string value(eq == pair.npos ? "" : pair.substr(eq + 1));
    // Plus signs are replaced before decoding, so that an escaped "%2B" still comes out as a plus;
    // the other way round it would end as a space.
    for (char& c : name) c = c == '+' ? ' ' : c;
    for (char& c : value) c = c == '+' ? ' ' : c;
    values.emplace_back(UrlDecode(name), UrlDecode(value));
  }
  return values;
}

// The first of several equal names wins. `present` tells "name=" from a name that is not there, as
// both return an empty string.
std::string QueryValue(
    const std::vector<std::pair<std::string, std::string>>& values,
    std::string_view name, bool* present = nullptr) {
  for (const auto& [key, value] : values) {
    if (key == name) {
      if (present != nullptr) *present = true;
      return value;
    }
  }
  if (present != nullptr) *present = false;
  return "";
}

// The target as logged: without an access_token value.
std::string LoggedTarget(std::string_view target) {
  size_t question = target.find('?');
  if (question == target.npos) return std::string(target);
  std::string out(target.substr(0, question));
  std::string_view query = target.substr(question + 1);
  // The "?" is written only with the first pair that is kept: "/a?access_token=x&k=1" becomes
  // "/a?k=1", and "/a?access_token=x" becomes "/a".
  char separator = '?';
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == query.npos ? std::string_view() : query.substr(amp + 1);
    // Compared decoded, as the token check reads it.
    std::string name(pair.substr(0, pair.find('=')));
    if (UrlDecode(name) == "access_token") continue;
    out += separator;
    out.append(pair);
    separator = '&';
  }
  return out;
}

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Several threads log at once; gmtime_r fills the caller's own struct where gmtime would share
  // one.
  gmtime_r(&now, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer;
}

std::string PlatformName(int platform) {
  const PlatformEntry* entry = FindPlatform(platform);
  return entry == nullptr ? "-" : std::string(entry->shortName);
}

// The report's hits as the listing array, each with its rank and code.
Json ListJson(const SearchReport& report, int limit) {
  Json list = Json::array();
  const auto& hits = report.lookup.hits;
  // A search run without a listing may have found a song and still hold no hits; the report itself
  // then becomes the only item. A report that found nothing gives an empty array.
  if (hits.empty() && report.found) {
    Json object = SearchJson(report);
    object["rank"] = 1;
    object["cq"] = MusicCode(report);
    list.push_back(std::move(object));
    return list;
  }
  // Ranks start at 1, so hits[0] gets rank 1. With three hits and a limit of 2 the list ends at
  // rank 2.
  for (size_t i = 0; i < hits.size() && static_cast<int>(i) < limit; ++i) {
    Json object = HitJson(report.platform, hits[i]);
    object["rank"] = static_cast<int>(i) + 1;
    object["cq"] = MusicCode(report.platform, hits[i].songId, hits[i].song);
    list.push_back(std::move(object));
  }
  return list;
}

// The message a song request is answered with.
std::string ReplyMessage(const SearchReport& report, const SongRequest& ask) {
  if (!report.found) return NotFoundText(ask.keyword);
  // The first rank needs only the report itself, which is why SearchSong asks for no listing in
  // that case.
  if (ask.rank <= 1) return MusicCode(report);
  const auto& hits = report.lookup.hits;
  // Rank 3 needs at least three hits and reads hits[2]. Ranks up to 1 have returned above, so the
  // cast never sees a negative number.
  if (static_cast<size_t>(ask.rank) > hits.size()) {
    return NotFoundText(ask.keyword);
  }
  const Hit& hit = hits[ask.rank - 1];
  return MusicCode(report.platform, hit.songId, hit.song);
}

// What the log line says of a search's answer: the report's platform and
// class ("-" without a report) and whether the cache had it.
void DescribeSearch(const SearchReport* report, bool cached, Answer* answer) {
  if (report != nullptr) {
    answer->platform = PlatformName(report->platform);
    answer->outcome = std::string(LookupStatusName(report->status()));
  }
  answer->cache = cached ? "hit" : "miss";
}

// The action that sends `message` to the chat `event` came from.
Json SendAction(const OneBotEvent& event, const std::string& message,
                const std::string& echo) {
  // A group message is answered to the group, any other to the user who wrote it. The receiver
  // returns `echo` in its response, and HandleFrame names it when the action failed.
  bool group = event.messageType == "group";
  return {
      {"action", group ? "send_group_msg" : "send_private_msg"},
      {"params",
       {{group ? "group_id" : "user_id", group ? event.groupId : event.userId},
        {"message", message}}},
      {"echo", echo}};
}

}  // namespace

// Held by shared_ptr because sessions and waiting searches keep their own reference to it. Its
// methods are called from the Asio threads, the pool's threads and the owner's thread.
class Server::Impl : public std::enable_shared_from_this<Server::Impl> {
 public:
  // The later initializers read options_ and log_, not the parameters, which have been moved from
  // by then.
  Impl(ServeOptions options, std::function<void(const std::string&)> log)
      : options_(std::move(options)),
        log_(std::move(log)),
        pool_(options_.workers, options_.queue),
        limiter_(options_.rate, options_.burst),
        cache_(SearchCache::Options{options_.cacheSeconds,
                                    options_.emptySeconds, options_.redis},
               pool_, metrics_, log_),
        acceptor_(io_),
        echo_prefix_("ambertide-" + std::to_string(std::time(nullptr)) + "-") {}

  bool Start(std::string* error);
  // Empty until Start has bound the socket. With port 0 it shows the port the system chose.
  std::string ListeningAddress() const { return bound_; }
  void Stop();

  // The route's answer, handed to `reply` on any thread.
  using Reply = std::function<void(Answer)>;
  // `request` need only live during the call, as whatever a later answer needs is copied. `reply`
  // may run before Handle returns, for example for a 401, or later from another thread.
  void Handle(const Request& request, const std::string& client, Reply reply);
  // One event frame of a reverse WebSocket; `send` takes the action frame.
  void HandleFrame(const std::string& frame,
                   std::function<void(std::string)> send);
  bool Authorized(const Request& request) const;
  void LogRequest(std::string_view method, std::string_view target,
                  const Answer& answer, long long ms,
                  const std::string& client);
  // For requests that HttpSession answers or upgrades itself; those passed to Handle are counted
  // there.
  void Count(const std::string& route, int status) {
    metrics_.CountRequest(route, status);
  }
  const ServeOptions& options() const { return options_; }
  std::atomic<int>& active() { return active_; }
  bool stopping() const { return stopping_; }

 private:
  void Accept();
  // The search behind every route: one platform (-1: any). False when the
  // queue is full.
  bool Search(
      int platform, const std::string& keyword, const std::string& quality,
      int listCount,
      std::function<void(std::shared_ptr<const SearchReport>, bool)> done);
  void HandleSearch(const std::vector<std::pair<std::string, std::string>>& q,
                    Reply reply);
  void HandleOneBotPost(const Request& request, Reply reply);
  // What the OneBot routes share: the song a message event asks for, the
  // limit on its chat user's requests, and the search (listing when the
  // request names a rank past the first).
  std::optional<SongRequest> AskedSong(const OneBotEvent& event) const {
    // Events that are not messages stop here and never reach the parser.
    if (event.kind != OneBotEvent::kMessage) return std::nullopt;
    return ParseSongRequest(event.text, options_.command, event.selfId);
  }
  bool AllowSongRequest(const OneBotEvent& event) {
    // The prefix keeps user ids apart from client addresses, which use the same limiter. A user
    // has one allowance across all groups and across both OneBot transports.
    return limiter_.Allow("onebot user " + std::to_string(event.userId));
  }
  bool SearchSong(
      const SongRequest& song,
      std::function<void(std::shared_ptr<const SearchReport>, bool)> done) {
    // Rank 3 asks for a listing of three, just enough for ReplyMessage to read hits[2]. Ranks up
    // to 1 pass 0 and so share a cache key with a plain /v1/search that names no quality or limit.
    return Search(song.platform, song.keyword, "",
                  song.rank > 1 ? song.rank : 0, std::move(done));
  }
  // Used when a search or post returned false. Its callback is then not called, so `reply` still
  // runs only once.
  void Answer503(Reply& reply) {
    reply(ErrorAnswer(503, "too many searches waiting; try again shortly"));
  }

  // The order of the members matters: cache_ is built with pool_ and metrics_, acceptor_ needs
  // io_, and several are built from options_. Destruction runs the other way, so cache_ goes
  // before the pool it uses.
  ServeOptions options_;
  std::function<void(const std::string&)> log_;
  Metrics metrics_;
  WorkerPool pool_;
  RateLimiter limiter_;
  SearchCache cache_;
  net::io_context io_;
  tcp::acceptor acceptor_;
  // Keeps the threads running while every connection waits for a lookup.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  std::string bound_;
  // HTTP requests passed to Handle whose answer is not yet written. OnRead raises it, the end of
  // Write lowers it and Stop waits for zero; WebSocket searches are not included.
  std::atomic<int> active_{0};
  // Once set, Write keeps no connection open after its answer.
  std::atomic<bool> stopping_{false};
  std::atomic<long long> echo_counter_{0};
  // HandleFrame appends a counter, giving "...-1", "...-2". The start time in the prefix tells the
  // echoes of one run from those of a run begun in another second.
  std::string echo_prefix_;
};

namespace {

// Lives as long as a handler of its own is pending, since each holds shared_from_this; it must
// therefore be made with make_shared. Reads and writes run side by side, but only one write at a
// time, which outbox_ arranges.
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(tcp::socket socket, std::shared_ptr<Server::Impl> server)
      : ws_(std::move(socket)), server_(std::move(server)) {}

  void Start(Request request) {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = server_->options().ioTimeout;
    // With keep_alive_pings a quiet peer is pinged before the 90 seconds are over, so a connection
    // without events stays open and only one that no longer responds is dropped.
    timeouts.idle_timeout = std::chrono::seconds(90);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    // A longer message makes the read fail, which ends the reading.
    ws_.read_message_max(server_->options().bodyLimit);
    ws_.async_accept(request,
                     [self = shared_from_this()](beast::error_code ec) {
                       if (!ec) self->Read();
                     });
  }

  // May be called from any thread: the post moves the change of outbox_ to the stream's strand. A
  // write starts only when the queue was empty; with three quick sends the first starts it and the
  // others are picked up as each write completes.
  void Send(std::string frame) {
    net::post(ws_.get_executor(),
              [self = shared_from_this(), frame = std::move(frame)]() mutable {
                self->outbox_.push_back(std::move(frame));
                if (self->outbox_.size() == 1) self->Write();
              });
  }

 private:
  void Read() {
    ws_.async_read(
        buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
          if (ec) return;
          std::string frame = beast::buffers_to_string(self->buffer_.data());
          // async_read appends to the buffer, so without this the next frame would arrive with the
          // old one in front of it.
          self->buffer_.consume(self->buffer_.size());
          // A search may end after the peer has left. The weak pointer lets the session go in the
          // meantime, and the action is then dropped.
          std::weak_ptr<WebSocketSession> weak = self;
          self->server_->HandleFrame(frame, [weak](std::string action) {
            if (auto session = weak.lock()) session->Send(std::move(action));
          });
          // Does not wait for the search, so several requests of one connection can run at once
          // and be answered in a different order.
          self->Read();
        });
  }

  void Write() {
    ws_.text(true);
    // The write reads from the front string's own memory, so that string stays in the deque until
    // the write is done. push_back on a deque does not move the elements already there.
    ws_.async_write(net::buffer(outbox_.front()),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      // After a failure the frame stays at the front, so the queue never counts 1
                      // again and Send starts no further write on the broken stream.
                      if (ec) return;
                      self->outbox_.pop_front();
                      if (!self->outbox_.empty()) self->Write();
                    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<Server::Impl> server_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
};

// Handles one request at a time: Read, OnRead, Handle, Write, then Read again on a kept
// connection. The next request is read only after the answer is written, so answers leave in the
// order of their requests.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, std::shared_ptr<Server::Impl> server)
      : stream_(std::move(socket)), server_(std::move(server)) {
    beast::error_code ec;
    // The peer may be gone already, in which case the call reports an error. The "-" then serves
    // as the client's name in the log and in the rate limiter.
    auto endpoint = stream_.socket().remote_endpoint(ec);
    client_ = ec ? "-" : endpoint.address().to_string();
  }

  void Read() {
    // A parser serves a single message, so each request gets a new one. buffer_ is kept, because
    // it may already hold the beginning of the next request.
    parser_.emplace();
    parser_->body_limit(server_->options().bodyLimit);
    // Covers the whole read, including the wait for a further request on a kept connection. When
    // it runs out, the read ends with an error.
    stream_.expires_after(server_->options().ioTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       self->OnRead(ec);
                     });
  }

 private:
  void OnRead(beast::error_code ec) {
    // No complete request exists here, so method and target are logged as "-" and version 1.1 is
    // assumed. The connection is not kept, as the unread rest would be taken for a new request.
    // The 1 MiB in the message is the default bodyLimit written out; change both together.
    if (ec == http::error::body_limit || ec == http::error::header_limit) {
      bool body = ec == http::error::body_limit;
      Answer answer = body ? ErrorAnswer(413, "the request body is over 1 MiB")
                           : ErrorAnswer(431, "the request head is too long");
      server_->Count("other", answer.status);
      Write(std::move(answer), "-", "-", Clock::now(), 11, false);
      return;
    }
    // The peer closed, the time ran out or the data was not HTTP: the connection ends without an
    // answer.
    if (ec) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
      return;
    }
    Request request = parser_->release();
    auto started = Clock::now();
    std::string target(request.target());
    std::string path = target.substr(0, target.find('?'));
    // An upgrade on any other path goes on as an ordinary request.
    if (websocket::is_upgrade(request) &&
        (path == "/onebot/v11/ws" || path == "/onebot/v11/ws/")) {
      Answer answer;
      answer.status = 101;
      // Checked here because an upgrade does not pass through Handle, where other requests are
      // checked.
      if (!server_->Authorized(request)) {
        answer = ErrorAnswer(401, "a token is required");
        server_->Count("/onebot/v11/ws", 401);
        Write(std::move(answer), "GET", target, started, 11, false);
        return;
      }
      server_->Count("/onebot/v11/ws", 101);
      server_->LogRequest("GET", target, answer, 0, client_);
      // The deadline set by Read must not carry over to a connection meant to stay open; the
      // WebSocket session sets its own timeouts.
      stream_.expires_never();
      std::make_shared<WebSocketSession>(stream_.release_socket(), server_)
          ->Start(std::move(request));
      return;
    }
    // Copied, because `request` ends with this function while the answer may come much later.
    std::string method(request.method_string());
    unsigned version = request.version();
    bool keep_alive = request.keep_alive();
    // Raised before the call, since Handle may reply before it returns.
    ++server_->active();
    auto self = shared_from_this();
    server_->Handle(
        request, client_,
        [self, method, target, started, version, keep_alive](Answer answer) {
          // The answer may come from a pool thread, while stream_ may only be used on its strand.
          net::post(self->stream_.get_executor(),
                    [self, answer = std::move(answer), method, target, started,
                     version, keep_alive]() mutable {
                      self->Write(std::move(answer), method, target, started,
                                  version, keep_alive, /*counted=*/true);
                    });
        });
  }

  // `counted`: the request is one of the server's active ones until its
  // answer is written.
  void Write(Answer answer, const std::string& method,
             const std::string& target, Clock::time_point started,
             unsigned version, bool keep_alive, bool counted = false) {
    // Includes the time a search waited in the queue, but not the sending of the answer.
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       Clock::now() - started)
                       .count();
    server_->LogRequest(method, target, answer, ms, client_);
    // async_write refers to the response until it is done, so the completion handler holds it by
    // shared_ptr.
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), version);
    response->set(http::field::server, "ambertide");
    if (answer.status != 204) {
      response->set(http::field::content_type, answer.contentType);
      response->body() = std::move(answer.body);
    }
    if (answer.status == 401) {
      response->set(http::field::www_authenticate, "Bearer");
    }
    // After 413 or 431 the rest of the request is still unread, and during Stop no new request
    // should follow, so these connections close.
    bool keep = keep_alive && answer.status != 413 && answer.status != 431 &&
                !server_->stopping();
    response->keep_alive(keep);
    // Derives Content-Length from the body, so the body must be set before it.
    response->prepare_payload();
    stream_.expires_after(server_->options().ioTimeout);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, keep, counted](
                          beast::error_code ec, size_t) {
                        // Lowered after a failed write too, or a peer that left would make Stop
                        // wait for the whole grace.
                        if (counted) --self->server_->active();
                        if (ec || !keep) {
                          beast::error_code ignored;
                          // Ends only the sending side; the socket closes when the session's last
                          // reference goes.
                          self->stream_.socket().shutdown(
                              tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        // Starts the next round with a new parser and a new deadline.
                        self->Read();
                      });
  }

  beast::tcp_stream stream_;
  std::shared_ptr<Server::Impl> server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string client_;
};

}  // namespace

// Each step runs only when the one before succeeded, so `ec` brings the first failure into the one
// message below. No thread is started on failure.
bool Server::Impl::Start(std::string* error) {
  beast::error_code ec;
  auto address = net::ip::make_address(options_.address, ec);
  if (ec) {
    *error = "\"" + options_.address + "\" is not an IP address";
    return false;
  }
  tcp::endpoint endpoint(address, options_.port);
  acceptor_.open(endpoint.protocol(), ec);
  // Lets a restarted service bind its port while connections of the previous run are still in
  // TIME_WAIT.
  if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + options_.address + ":" +
             std::to_string(options_.port) + ": " + ec.message();
    return false;
  }
  // Asked after binding, so that port 0 shows as the port in use. An IPv6 address gets its
  // brackets back: "[::1]:8181".
  auto local = acceptor_.local_endpoint();
  bound_ = (local.address().is_v6() ? "[" + local.address().to_string() + "]"
                                    : local.address().to_string()) +
           ":" + std::to_string(local.port());
  // Set before the threads start, because run() returns as soon as it has nothing to do.
  work_.emplace(net::make_work_guard(io_));
  Accept();
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // One core gives one thread and 16 cores give four. Lookups run on the pool, so these threads
  // only move data.
  unsigned io_threads = std::min(cores, 4u);
  for (unsigned i = 0; i < io_threads; ++i) {
    threads_.emplace_back([this] { io_.run(); });
  }
  return true;
}

// Each socket gets a strand of its own, so the handlers of one connection never run at the same
// time although several threads serve io_. One accept is pending at a time, and each completion
// starts the next.
void Server::Impl::Accept() {
  acceptor_.async_accept(
      net::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
        // Closing the acceptor in Stop aborts the pending accept. The second test covers an accept
        // that had completed just before the close.
        if (ec == net::error::operation_aborted || !acceptor_.is_open()) {
          return;
        }
        if (!ec) {
          std::make_shared<HttpSession>(std::move(socket), shared_from_this())
              ->Read();
          Accept();
          return;
        }
        // Out of descriptors or the like: try again shortly rather than
        // spin on the same failure.
        auto timer = std::make_shared<net::steady_timer>(io_);
        timer->expires_after(std::chrono::milliseconds(100));
        // The handler holds the timer, as destroying it would cancel the wait at once.
        timer->async_wait([this, timer](beast::error_code) { Accept(); });
      });
}

// The steps share one deadline: if writing the answers takes four of five seconds, the pool and
// the detached searches have one second between them. The Asio threads run until the end, because
// they write the answers.
void Server::Impl::Stop() {
  auto deadline = Clock::now() + options_.grace;
  stopping_ = true;
  net::post(io_, [this] {
    beast::error_code ignored;
    acceptor_.close(ignored);
  });
  while (active_ > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pool_.Shutdown(deadline);
  // Searches whose answer nobody waits for any more get what is left of the
  // grace too, so that none is still reading when the process ends.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  // The time left is negative once the deadline has passed, so it is raised to zero.
  WaitForDetached(std::max(left, std::chrono::milliseconds(0)));
  work_.reset();
  // Dropping the guard alone would let run() go on while connections are open; stop() ends it
  // regardless of them.
  io_.stop();
  for (std::thread& thread : threads_) thread.join();
  // Leaves nothing to join if Stop is called again.
  threads_.clear();
}

// A configured token is looked for in the Authorization header first and in the access_token query
// value only when there is no such header. A header that is wrong is final, even when the query
// holds the right token.
bool Server::Impl::Authorized(const Request& request) const {
  if (options_.token.empty()) return true;
  auto header = request.find(http::field::authorization);
  if (header != request.end()) {
    std::string_view value(header->value().data(), header->value().size());
    // The scheme is accepted in these two spellings only, so "BEARER x" ends at the false below.
    // substr does not fail on a value shorter than the prefix.
    if (value.substr(0, 7) == "Bearer " || value.substr(0, 7) == "bearer ") {
      return SecretsEqual(value.substr(7), options_.token);
    }
    if (value.substr(0, 6) == "Token ") {  // older OneBot implementations
      return SecretsEqual(value.substr(6), options_.token);
    }
    return false;
  }
  std::string_view target(request.target().data(), request.target().size());
  size_t question = target.find('?');
  if (question == target.npos) return false;
  bool present = false;
  std::string token = QueryValue(QueryValues(target.substr(question + 1)),
                                 "access_token", &present);
  return present && SecretsEqual(token, options_.token);
}

void Server::Impl::LogRequest(std::string_view method, std::string_view target,
                              const Answer& answer, long long ms,
                              const std::string& client) {
  // Both formats use the shortened target, so an access_token value does not reach the log.
  std::string path = LoggedTarget(target);
  std::string line;
  if (options_.jsonLog) {
    // The Json type is ordered, so the fields appear in the order written here.
    Json object = {{"time", UtcNow()},          {"client", client},
                   {"method", method},          {"path", path},
                   {"status", answer.status},   {"platform", answer.platform},
                   {"outcome", answer.outcome}, {"ms", ms},
                   {"cache", answer.cache}};
    line = JsonText(object);
  } else {
    line = UtcNow() + " " + client + " " + std::string(method) + " " + path +
           " " + std::to_string(answer.status) +
           " platform=" + answer.platform + " outcome=" + answer.outcome +
           " ms=" + std::to_string(ms) + " cache=" + answer.cache;
  }
  log_(line);
}

// One platform goes straight to the cache; with -1 each platform in AnyPlatformOrder is asked and
// AnyChooser picks. `done` may run before this returns, and it is not called when the result is
// false. Callers must be ready for a null report.
bool Server::Impl::Search(
    int platform, const std::string& keyword, const std::string& quality,
    int listCount,
    std::function<void(std::shared_ptr<const SearchReport>, bool)> done) {
  LookupOptions options;
  options.quality = quality;
  options.listCount = listCount;
  // Keys name a single platform, so the parts of an "any" search use and fill the same cache
  // entries as searches of that platform.
  auto one = [this, keyword, options](int index, auto finished) {
    std::string key =
        SearchCacheKey(index, keyword, options.quality, options.listCount);
    return cache_.Get(
        key,
        [this, index, keyword, options] {
          // Runs only when neither the cache nor a search already running has the answer, so the
          // lookup metrics leave out shared and cached answers.
          auto started = Clock::now();
          SearchReport report = RunSearchReport(index, keyword, options);
          metrics_.CountLookup(
              PlatformName(index), report.lookup.status,
              std::chrono::duration<double>(Clock::now() - started).count());
          bool http_failed = false;
          for (const RequestRecord& record : report.lookup.requests) {
            std::string failure;
            // A transport failure counts first, whatever the status. Otherwise 503 gives http_5xx,
            // 404 gives http_4xx, and anything below 400 is no failure. Each failed request is
            // counted on its own.
            if (!record.failure.empty()) {
              failure = "transport";
            } else if (record.httpStatus >= 500) {
              failure = "http_5xx";
            } else if (record.httpStatus >= 400) {
              failure = "http_4xx";
            }
            if (failure.empty()) continue;
            http_failed = true;
            metrics_.CountUpstreamFailure(PlatformName(index), failure);
          }
          // Counted only when no request failed above, so that one trouble does not show up twice.
          if (report.lookup.status == LookupStatus::kRefused && !http_failed) {
            metrics_.CountUpstreamFailure(PlatformName(index), "refused");
          }
          // Nothing answers with the requests; the cache need not keep them.
          report.lookup.requests.clear();
          report.lookup.requests.shrink_to_fit();
          return report;
        },
        std::move(finished));
  };
  if (platform >= 0) return one(platform, std::move(done));

  std::vector<int> order = AnyPlatformOrder();
  // With no platform to ask, an empty report is given at once. It is not null, because callers
  // answer a null one with 503.
  if (order.empty()) {
    done(std::make_shared<const SearchReport>(), false);
    return true;
  }
  // Turns a full queue into one plain refusal before any platform is asked. Others may fill the
  // queue right after, so the loop below still handles refusals one by one.
  if (!pool_.HasRoom()) return false;
  // Outlives this call: the platforms answer from different threads, and each callback holds it by
  // shared_ptr.
  struct Shared {
    explicit Shared(std::vector<int> order) : chooser(std::move(order)) {}
    std::mutex mutex;
    AnyChooser chooser;
    bool allCached = true;
    std::function<void(std::shared_ptr<const SearchReport>, bool)> done;
  };
  auto shared = std::make_shared<Shared>(order);
  shared->done = std::move(done);
  auto offer = [shared](int index, std::shared_ptr<const SearchReport> report,
                        bool cached) {
    std::function<void(std::shared_ptr<const SearchReport>, bool)> done;
    std::shared_ptr<const SearchReport> choice;
    bool all_cached = false;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      // Answers arriving after the choice are ignored; `done` has been moved out by then and must
      // not be called twice.
      if (shared->chooser.decided()) return;
      // One looked-up report among the offers is enough to make the whole answer a miss; two
      // cached and one not gives false.
      shared->allCached = shared->allCached && cached;
      SearchReport given;
      if (report) {
        given = *report;
      } else {
        given.platform = index;  // refused by a full queue: counts as none
      }
      if (!shared->chooser.Offer(index, std::move(given))) return;
      choice = std::make_shared<const SearchReport>(shared->chooser.choice());
      all_cached = shared->allCached;
      done = std::move(shared->done);
    }
    // Called after the lock is released, so the other platforms' threads need not wait while the
    // answer is built.
    done(choice, all_cached);
  };
  // A cached platform can answer within this loop and settle the choice early. The remaining ones
  // are asked all the same, and their reports are then ignored here.
  for (int index : order) {
    if (!one(index, [offer, index](std::shared_ptr<const SearchReport> report,
                                   bool cached) {
          offer(index, std::move(report), cached);
        })) {
      // A refused platform must be offered as well, or the chooser would wait for an answer that
      // never comes.
      offer(index, nullptr, false);
    }
  }
  return true;
}

// Checks the values one after another and replies 400 at the first bad one; nothing is queued
// before all have passed. A `mode` leads to a plain text answer of its own, everything else to
// Search.
void Server::Impl::HandleSearch(
    const std::vector<std::pair<std::string, std::string>>& q, Reply reply) {
  std::string keyword = QueryValue(q, "keyword");
  if (keyword.empty()) {
    reply(ErrorAnswer(400, "keyword is missing"));
    return;
  }
  bool given = false;
  std::string name = QueryValue(q, "platform", &given);
  int platform = -1;
  // A missing platform and "any" both leave -1, the value Search takes for every platform in its
  // order. "platform=" counts as given and is looked up by name.
  if (given && name != "any") {
    const PlatformEntry* entry = FindPlatformByName(name);
    if (entry == nullptr) {
      reply(ErrorAnswer(400, "platform \"" + name +
                                 "\" is none of 0 to 13, a short name, a "
                                 "label or any"));
      return;
    }
    platform = entry->index;
  }
  std::string quality = QueryValue(q, "quality");
  if (!quality.empty() && !IsQualityName(quality)) {
    reply(ErrorAnswer(400, "quality takes best, flac, 320 or 128"));
    return;
  }
  bool listing = false;
  std::string limit_text = QueryValue(q, "limit", &listing);
  int limit = 0;
  if (listing) {
    // At most two digits and no sign, so stoi cannot throw. Anything else becomes 0 and fails the
    // range check together with a real "0".
    bool number = !limit_text.empty() && limit_text.size() <= 2 &&
                  limit_text.find_first_not_of("0123456789") == limit_text.npos;
    limit = number ? std::stoi(limit_text) : 0;
    if (limit < 1 || limit > kMaxListCount) {
      reply(ErrorAnswer(400,
                        "limit takes 1 to " + std::to_string(kMaxListCount)));
      return;
    }
  }
  bool moded = false;
  std::string mode_text = QueryValue(q, "mode", &moded);
  if (moded) {
    int mode = 0;
    bool number = !mode_text.empty() && mode_text.size() <= 3 &&
                  mode_text.find_first_not_of("0123456789") == mode_text.npos;
    // A text that is no number is reported first; a valid number still needs one named platform,
    // not "any".
    if (!number || platform < 0) {
      reply(ErrorAnswer(
          400, number ? "mode needs one platform" : "mode takes a number"));
      return;
    }
    mode = std::stoi(mode_text);
    LookupOptions options;
    options.quality = quality;
    // Bypasses the cache, which holds reports, while this answers with the lookup's text for one
    // mode. The lambda owns copies of all it uses, as it runs after this function has returned.
    bool posted =
        pool_.TryPost([this, reply, platform, keyword, mode, options]() {
          auto started = Clock::now();
          LookupOutcome outcome;
          {
            // The inner block ends the mode right after the lookup, before this pool thread goes
            // on to other work.
            ThreadOutputMode scoped(mode);
            outcome = RunPlatformLookupReport(platform, keyword, options);
          }
          metrics_.CountLookup(
              PlatformName(platform), outcome.status,
              std::chrono::duration<double>(Clock::now() - started).count());
          Answer answer = TextAnswer(200, outcome.text);
          answer.platform = PlatformName(platform);
          answer.outcome = std::string(LookupStatusName(outcome.status));
          // Neither "hit" nor "miss", since the cache was not asked.
          answer.cache = "no";
          reply(std::move(answer));
        });
    if (!posted) Answer503(reply);
    return;
  }
  bool ok = Search(
      platform, keyword, quality, limit,
      [reply, limit](std::shared_ptr<const SearchReport> report, bool cached) {
        if (!report) {
          reply(ErrorAnswer(503,
                            "too many searches waiting; try again "
                            "shortly"));
          return;
        }
        Answer answer;
        // A listing is 200 even when it is empty. A single search that found nothing is 404, with
        // the report as its body all the same.
        if (limit > 0) {
          answer = JsonAnswer(200, ListJson(*report, limit));
        } else {
          Json object = SearchJson(*report);
          object["cq"] = MusicCode(*report);
          answer = JsonAnswer(report->found ? 200 : 404, object);
        }
        DescribeSearch(report.get(), cached, &answer);
        reply(std::move(answer));
      });
  if (!ok) Answer503(reply);
}

void Server::Impl::HandleOneBotPost(const Request& request, Reply reply) {
  const std::string& body = request.body();
  // Compared with the raw body before anything is parsed. A missing header leaves the signature
  // empty and goes through the same comparison.
  if (!options_.secret.empty()) {
    auto header = request.find("X-Signature");
    std::string_view signature;
    if (header != request.end()) {
      signature =
          std::string_view(header->value().data(), header->value().size());
    }
    if (!SignatureMatches(options_.secret, body, signature)) {
      reply(ErrorAnswer(403, "the X-Signature does not match the body"));
      return;
    }
  }
  OneBotEvent event = ReadOneBotEvent(body);
  std::optional<SongRequest> ask = AskedSong(event);
  if (!ask) {
    Answer answer;
    // Events that ask for no song, ordinary chat included, get an empty 204, which tells the
    // OneBot side to do nothing.
    answer.status = 204;
    reply(std::move(answer));
    return;
  }
  // Stands after the song check, so ordinary chat uses up none of the user's allowance.
  if (!AllowSongRequest(event)) {
    reply(ErrorAnswer(429, "too many song requests from this user"));
    return;
  }
  SongRequest song = *ask;
  bool ok = SearchSong(
      song, [reply, song, group = event.messageType == "group"](
                std::shared_ptr<const SearchReport> report, bool cached) {
        if (!report) {
          reply(ErrorAnswer(503, "too many searches waiting"));
          return;
        }
        // A OneBot quick operation: the receiver posts "reply" to the chat the event came from.
        // With auto_escape false it reads the music code as a code and not as plain text.
        Json quick = {{"reply", ReplyMessage(*report, song)},
                      {"auto_escape", false}};
        // A music code must be a message of its own: no at in front of
        // it.
        if (group && report->found) quick["at_sender"] = false;
        Answer answer = JsonAnswer(200, quick);
        DescribeSearch(report.get(), cached, &answer);
        reply(std::move(answer));
      });
  if (!ok) Answer503(reply);
}

// Takes both kinds of frame the peer sends: responses to earlier actions, of which only failures
// are logged, and events, of which only song requests go further.
void Server::Impl::HandleFrame(const std::string& frame,
                               std::function<void(std::string)> send) {
  OneBotEvent event = ReadOneBotEvent(frame);
  if (event.kind == OneBotEvent::kResponse) {
    if (event.retcode != 0) {
      log_("OneBot action " + event.echo + " failed with retcode " +
           std::to_string(event.retcode));
    }
    return;
  }
  std::optional<SongRequest> ask = AskedSong(event);
  if (!ask) return;
  if (!AllowSongRequest(event)) {
    // The user gets no message in this case; the refusal shows only in the metrics and the log.
    Answer answer;
    answer.status = 429;
    metrics_.CountRequest("/onebot/v11/ws", 429);
    LogRequest("WS", "/onebot/v11/ws?keyword=" + UrlEncode(ask->keyword),
               answer, 0, "-");
    return;
  }
  SongRequest song = *ask;
  auto started = Clock::now();
  // The counter is atomic, so frames handled on different threads get different echoes.
  std::string echo = echo_prefix_ + std::to_string(++echo_counter_);
  auto self = shared_from_this();
  bool ok = SearchSong(
      song, [self, event, song, echo, send, started](
                std::shared_ptr<const SearchReport> report, bool cached) {
        // A null report means the search was not run. The chat sees the not-found text, while the
        // log and the metrics record 503.
        std::string message =
            report ? ReplyMessage(*report, song) : NotFoundText(song.keyword);
        Answer answer;
        answer.status = report ? 200 : 503;
        DescribeSearch(report.get(), cached, &answer);
        self->metrics_.CountRequest("/onebot/v11/ws", answer.status);
        long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           Clock::now() - started)
                           .count();
        // A frame has no target of its own, so one is made from the path and the keyword, encoded
        // to stay a single word in the log line.
        self->LogRequest("WS",
                         "/onebot/v11/ws?keyword=" + UrlEncode(song.keyword),
                         answer, ms, "-");
        send(JsonText(SendAction(event, message, echo)));
      });
  if (!ok)
    send(JsonText(SendAction(event, "点歌的人太多了，请稍后再试", echo)));
}

void Server::Impl::Handle(const Request& request, const std::string& client,
                          Reply reply) {
  std::string target(request.target());
  std::string path = target.substr(0, target.find('?'));
  std::string route = path;
  static const char* kRoutes[] = {"/v1/search", "/v1/platforms", "/healthz",
                                  "/metrics", "/onebot/v11/"};
  bool known = false;
  // Both spellings of the path share one route and one metric.
  if (route == "/onebot/v11") route = "/onebot/v11/";
  for (const char* name : kRoutes) known = known || route == name;
  // Unknown paths share one name, so that clients cannot add a new metric label with each path
  // they try.
  if (!known) route = "other";
  // Every answer is counted under its route.
  Reply counted = [this, route, reply = std::move(reply)](Answer answer) {
    metrics_.CountRequest(route, answer.status);
    reply(std::move(answer));
  };
  // Comes before the limiter, so a request without the token uses none of the address's allowance.
  // It also covers /healthz and unknown paths.
  if (!Authorized(request)) {
    counted(ErrorAnswer(401, "a token is required"));
    return;
  }
  // A OneBot implementation posts every event of every chat from one
  // address: its song requests are limited per chat user instead, below.
  if (route != "/healthz" && route != "/onebot/v11/" &&
      !limiter_.Allow(client)) {
    counted(ErrorAnswer(429, "too many requests from this address"));
    return;
  }
  auto method = request.method();
  if (route == "/onebot/v11/") {
    if (method != http::verb::post) {
      counted(ErrorAnswer(405, "OneBot posts events with POST"));
      return;
    }
    HandleOneBotPost(request, std::move(counted));
    return;
  }
  if (method != http::verb::get) {
    // An unknown path is 404 whatever the method; a known one with another method than GET, HEAD
    // included, is 405.
    counted(ErrorAnswer(route == "other" ? 404 : 405,
                        route == "other" ? "no such route" : "use GET"));
    return;
  }
  if (route == "/healthz") {
    counted(TextAnswer(200, "ok"));
  } else if (route == "/metrics") {
    Answer answer = TextAnswer(200, metrics_.Text());
    // The version names the Prometheus text format, which scrapers read from the content type.
    answer.contentType = "text/plain; version=0.0.4; charset=utf-8";
    counted(std::move(answer));
  } else if (route == "/v1/platforms") {
    Json list = Json::array();
    for (const PlatformEntry& entry : Platforms()) {
      // "open" needs both an entry that is not closed and a lookup function behind it.
      list.push_back({{"index", entry.index},
                      {"label", entry.label},
                      {"name", entry.shortName},
                      {"open", !entry.closed && entry.lookup != nullptr}});
    }
    counted(JsonAnswer(200, list));
  } else if (route == "/v1/search") {
    size_t question = target.find('?');
    // The view points into `target`, which lasts long enough because QueryValues copies the names
    // and values out.
    HandleSearch(
        QueryValues(question == target.npos
                        ? std::string_view()
                        : std::string_view(target).substr(question + 1)),
        std::move(counted));
  } else {
    counted(ErrorAnswer(404, "no such route"));
  }
}

Server::Server(ServeOptions options,
               std::function<void(const std::string&)> log)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(log))) {}

// Does not stop the service. After a successful Start, Stop must have run first, since destroying
// a thread that was not joined ends the program.
Server::~Server() = default;

bool Server::Start(std::string* error) { return impl_->Start(error); }

std::string Server::ListeningAddress() const {
  return impl_->ListeningAddress();
}

void Server::Stop() { impl_->Stop(); }

}  // namespace ambertide
