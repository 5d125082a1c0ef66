// A load generator for bench/serve: CONNECTIONS keep-alive connections send
// TOTAL GET requests between them; "{i}" in the target becomes the
// request's number. Prints one JSON line: count, seconds, requests per
// second, p50 and p99 in milliseconds, and how many were not 200.
//
// Usage: serve_load PORT CONNECTIONS TOTAL TARGET

// clang-format off
// Before Boost.Asio: 1.74 uses std::exchange without including <utility>.
#include <utility>
// clang-format on

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: serve_load PORT CONNECTIONS TOTAL TARGET\n");
    return 2;
  }
  auto port = static_cast<unsigned short>(std::atoi(argv[1]));
  int connections = std::atoi(argv[2]);
  long total = std::atol(argv[3]);
  std::string format = argv[4];
  std::atomic<long> next{0};
  std::atomic<long> failed{0};
  std::mutex mutex;
  std::vector<double> latencies;
  latencies.reserve(static_cast<size_t>(total));
  auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&] {
      std::vector<double> mine;
      net::io_context io;
      std::optional<beast::tcp_stream> stream;
      beast::flat_buffer buffer;
      for (long i = next++; i < total; i = next++) {
        std::string target = format;
        size_t at = target.find("{i}");
        if (at != std::string::npos) target.replace(at, 3, std::to_string(i));
        auto sent = Clock::now();
        try {
          if (!stream) {
            stream.emplace(io);
            stream->connect(net::ip::tcp::endpoint(
                net::ip::make_address("127.0.0.1"), port));
            buffer.clear();
          }
          http::request<http::empty_body> request(http::verb::get, target, 11);
          request.set(http::field::host, "127.0.0.1");
          request.keep_alive(true);
          http::write(*stream, request);
          http::response<http::string_body> response;
          http::read(*stream, buffer, response);
          if (response.result_int() != 200) ++failed;
          if (!response.keep_alive()) stream.reset();
        } catch (const std::exception&) {
          ++failed;
          stream.reset();
        }
        mine.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sent)
                .count());
      }
      std::lock_guard<std::mutex> lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& thread : threads) thread.join();
  double seconds =
      std::chrono::duration<double>(Clock::now() - started).count();
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) {
    if (latencies.empty()) return 0.0;
    return latencies[std::min(latencies.size() - 1,
                              static_cast<size_t>(q * latencies.size()))];
  };
  std::printf(
      "{\"count\": %zu, \"seconds\": %.3f, \"rps\": %.0f, \"p50_ms\": %.2f, "
      "\"p99_ms\": %.2f, \"failed\": %ld}\n",
      latencies.size(), seconds, latencies.size() / seconds, at(0.50), at(0.99),
      failed.load());
  return 0;
}
