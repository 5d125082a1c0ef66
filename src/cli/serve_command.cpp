#include "cli/serve_command.h"

#include <pthread.h>
#include <signal.h>

#include <mutex>

#include "config/settings.h"
#include "serve/serve_options.h"
#include "serve/server.h"

namespace ambertide {

int RunServeCommand(const std::vector<std::string>& args, size_t i,
                    std::ostream& out, std::ostream& err) {
  std::string listen;
  for (; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      out << kServeHelp;
      return 0;
    }
    if (args[i] == "--listen" && i + 1 < args.size()) {
      listen = args[++i];
    } else {
      err << "ambertide-cli: serve takes only --listen ADDR:PORT (and the "
             "global --config FILE)\nTry 'ambertide-cli --help'.\n";
      return 2;
    }
  }
  ServeOptions options;
  std::string error;
  if (!LoadServeOptions(*CurrentSettings(), listen, &options, &error)) {
    err << "ambertide-cli serve: " << error << "\n";
    return 2;
  }
  // Every thread the service starts inherits the blocked signals; this one
  // waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto log_mutex = std::make_shared<std::mutex>();
  Server server(options, [&err, log_mutex](const std::string& line) {
    std::lock_guard<std::mutex> lock(*log_mutex);
    err << line << "\n";
    err.flush();
  });
  if (!server.Start(&error)) {
    err << "ambertide-cli serve: " << error << "\n";
    return 1;
  }
  out << "ambertide-cli serve: listening on " << server.ListeningAddress()
      << "\n";
  out.flush();
  int received = 0;
  sigwait(&signals, &received);
  {
    std::lock_guard<std::mutex> lock(*log_mutex);
    err << "ambertide-cli serve: "
        << (received == SIGINT ? "SIGINT" : "SIGTERM") << ", stopping\n";
  }
  server.Stop();
  return 0;
}

}  // namespace ambertide
