// The test server host (see TestServerHost.h): started by scripts/test-windows before the Windows tests,
// it prints "PORT <n>" on its first line and serves until SIGTERM, then stops every server it started.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

#include "tests/support/FtpTestServer.h"
#include "tests/support/PureFtpTestServer.h"
#include "tests/support/TestServerHost.h"

namespace {

// Set by the signal handlers and polled by the main loop; volatile sig_atomic_t is a type a
// handler may write.
volatile std::sig_atomic_t stopping = 0;

// A path the Windows side gave ("C:\users\...", "Z:\tmp\...") as the Linux path wine maps it to, through
// the wine prefix's drive links. Anything else is already a Linux path.
std::filesystem::path LinuxPath(std::string path) {
  // Only "X:\..." or "X:/..." with a letter is translated; "/tmp/a" or an empty string comes back
  // unchanged.
  if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/') ||
      !std::isalpha(static_cast<unsigned char>(path[0]))) {
    return path;
  }
  for (char& c : path)
    if (c == '\\') c = '/';
  const char* prefix = std::getenv("WINEPREFIX");
  const char* home = std::getenv("HOME");
  // WINEPREFIX if set, else $HOME/.wine.
  std::filesystem::path wine =
      prefix != nullptr ? prefix : std::string(home != nullptr ? home : "") + "/.wine";
  const std::string drive{static_cast<char>(std::tolower(static_cast<unsigned char>(path[0]))), ':'};
  // For "Z:\tmp\a": the backslashes become slashes, the dosdevices/z: link is resolved by
  // canonical, and "tmp/a" is appended. canonical throws if the link is missing, and Serve turns
  // that into an error answer.
  return std::filesystem::canonical(wine / "dosdevices" / drive) / path.substr(3);
}

class Host {
 public:
  HostMessage Handle(const HostMessage& request) {
    if (request.empty()) throw std::runtime_error("empty request");
    const std::string& verb = request[0];
    if (verb == "start") return Start(request);
    if (verb == "certificate") {
      MakeTestCertificate(LinuxPath(Field(request, 1)), Field(request, 2));
      return {"ok"};
    }
    // Every verb except start and certificate looks up its server first, so an unknown id throws
    // "no server".
    RealFtpServer& server = Server(Field(request, 1));
    if (verb == "stop") server.Stop();
    // Erasing the map entry destroys the server's object.
    if (verb == "release") servers_.erase(Field(request, 1));
    // Returns right after the erase, because `server` now refers to a destroyed object.
    if (verb == "release") return {"ok"};
    if (verb == "log") return {"ok", server.log()};
    if (verb == "write") server.WriteFile(Field(request, 2), Field(request, 3));
    // The bytes are at index 2 and the names run from index 3 on.
    if (verb == "write-many") server.WriteFiles({request.begin() + 3, request.end()}, Field(request, 2));
    if (verb == "read") return {"ok", server.ReadFile(Field(request, 2))};
    if (verb == "exists") return {"ok", server.Exists(Field(request, 2)) ? "1" : "0"};
    if (verb == "identity") return {"ok", std::to_string(server.FileIdentity(Field(request, 2)))};
    if (verb == "clear") server.ClearRoot();
    if (verb == "touch") {
      // Nanoseconds since the epoch, as SetLastWriteTime sends them from the wine side.
      const std::chrono::nanoseconds since{std::stoll(Field(request, 3))};
      server.SetLastWriteTime(Field(request, 2), std::chrono::system_clock::time_point(since));
    }
    return {"ok"};
  }

 private:
  static const std::string& Field(const HostMessage& request, std::size_t index) {
    // request[0] always exists here, since Handle rejects empty requests first.
    if (index >= request.size()) throw std::runtime_error("missing field in " + request[0]);
    return request[index];
  }

  // A server that does not come up is started once more before the test hears of it: the test servers
  // are not what the tests are about, and a machine under load now and then loses a start.
  HostMessage Start(const HostMessage& request) {
    try {
      // Only runtime_error triggers the retry; other exceptions pass on to Serve. A second failure
      // propagates.
      return StartOnce(request);
    } catch (const std::runtime_error& error) {
      std::cerr << "retrying a server start: " << error.what() << std::endl;
      return StartOnce(request);
    }
  }

  HostMessage StartOnce(const HostMessage& request) {
    const std::string& kind = Field(request, 1);
    std::unique_ptr<RealFtpServer> server;
    if (kind == "pyftpdlib") {
      // The switches follow the kind, user and password. Each one goes through LinuxPath, so
      // Windows paths among them are translated and other values pass unchanged.
      std::vector<std::string> switches(request.begin() + 4, request.end());
      for (auto& value : switches) value = LinuxPath(value).string();
      server = std::make_unique<FtpTestServer>(switches, Field(request, 2), Field(request, 3));
    } else if (kind == "pure-ftpd") {
      PureFtpOptions options;
      options.maxConnectionsPerAddress = std::stoi(Field(request, 4));
      options.requireTls = Field(request, 5) == "1";
      if (!Field(request, 6).empty()) options.tlsCertificate = LinuxPath(Field(request, 6));
      server = std::make_unique<PureFtpTestServer>(options, Field(request, 2), Field(request, 3));
    } else {
      throw std::runtime_error("unknown server kind " + kind);
    }
    // Ids are increasing numbers from 1, never reused in this process, so a released id cannot
    // reach a newer server.
    const std::string id = std::to_string(++lastId_);
    // The root is sent as a Linux path; the wine side adds "Z:".
    HostMessage answer = {"ok", id, std::to_string(server->port()), server->root().string()};
    servers_[id] = std::move(server);
    return answer;
  }

  RealFtpServer& Server(const std::string& id) {
    auto found = servers_.find(id);
    if (found == servers_.end()) throw std::runtime_error("no server " + id);
    return *found->second;
  }

  std::map<std::string, std::unique_ptr<RealFtpServer>> servers_;
  int lastId_ = 0;
};

// Reads until the client half-closes (read returns 0) or an error occurs.
std::string ReadToEnd(int connection) {
  std::string bytes;
  char buffer[65536];
  for (ssize_t got; (got = read(connection, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  return bytes;
}

void WriteAll(int connection, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t wrote = write(connection, bytes.data() + sent, bytes.size() - sent);
    // Errors end the write silently; with SIGPIPE ignored in main, a client that left causes an
    // error here instead of killing the host.
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

// Any failure while decoding or handling becomes an "error" answer, so one bad request never ends
// the host.
void Serve(Host& host, int connection) {
  HostMessage answer;
  try {
    answer = host.Handle(DecodeHostMessage(ReadToEnd(connection)));
  } catch (const std::exception& error) {
    answer = {"error", error.what()};
  }
  WriteAll(connection, EncodeHostMessage(answer));
  close(connection);
}

int Listen() {
  // SOCK_CLOEXEC keeps the server processes the host starts from inheriting the listener.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, so the system picks a free one; getsockname reads it back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  // endl flushes, so the starting script sees the port line at once.
  std::cout << "PORT " << ntohs(address.sin_port) << std::endl;
  return listener;
}

}  // namespace

int main() {
  std::signal(SIGTERM, [](int) { stopping = 1; });
  std::signal(SIGINT, [](int) { stopping = 1; });
  // A client that closes early then makes write fail instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  Host host;
  const int listener = Listen();
  while (stopping == 0) {
    pollfd ready{listener, POLLIN, 0};
    // The 200 ms timeout lets the loop see `stopping` soon after a signal; a poll interrupted by a
    // signal also just loops.
    if (poll(&ready, 1, 200) <= 0) continue;
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // Connections are served one at a time, each to its end; the backlog of 16 queues the others.
    if (connection >= 0) Serve(host, connection);
  }
  close(listener);
  // Returning destroys host, and with it every server object still in its map.
  return 0;
}
