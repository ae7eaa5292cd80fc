// The test servers for test programs running under wine: each object is a handle on a server that the
// test server host (test_server_host.cpp, on the Linux side) started; see TestServerHost.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "common/Windows1252.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/PureFtpTestServer.h"
#include "tests/support/TestServerHost.h"

namespace {

// Winsock works only after WSAStartup; call_once runs it once even when threads connect together.
// Each call opens a new connection, since the host serves one request per connection.
SOCKET ConnectToHost() {
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
  const char* port = std::getenv(kTestServerHostVariable);
  // A missing variable, zero or text that atoi reads as zero or less is refused.
  if (port == nullptr || std::atoi(port) <= 0) {
    throw std::runtime_error(std::string(kTestServerHostVariable) +
                             " names no test server host: run the tests through scripts/test-windows");
  }
  SOCKET host = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On failure the socket is closed before throwing, so the handle is not leaked.
  if (host == INVALID_SOCKET || connect(host, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (host != INVALID_SOCKET) closesocket(host);
    throw std::runtime_error("cannot reach the test server host on port " + std::string(port));
  }
  return host;
}

// Sends one request and returns the host's answer without its "ok"; throws with the host's error.
HostMessage Ask(const HostMessage& request) {
  SOCKET host = ConnectToHost();
  const std::string bytes = EncodeHostMessage(request);
  // Loops because send may take fewer bytes than offered; it stops at the first error.
  for (std::size_t sent = 0; sent < bytes.size();) {
    const int wrote = send(host, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (wrote <= 0) break;
    sent += static_cast<std::size_t>(wrote);
  }
  // The half-close marks the end of the request. The host reads until the end of the stream, so
  // without it both sides would wait.
  shutdown(host, SD_SEND);
  std::string answer;
  char buffer[65536];
  // Reads until the host closes its side after answering.
  for (int got; (got = recv(host, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
  closesocket(host);
  HostMessage message = DecodeHostMessage(answer);
  // A host that closed without writing anything decodes to an empty message.
  if (message.empty()) throw std::runtime_error("no answer from the test server host");
  if (message[0] != "ok")
    throw std::runtime_error(message.size() > 1 ? message[1] : "test server host failed");
  // "ok" is dropped, so callers read the answer's fields from index 0.
  message.erase(message.begin());
  return message;
}

}  // namespace

RealFtpServer::RealFtpServer(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {}

RealFtpServer::~RealFtpServer() {
  if (hostId_.empty()) return;
  // A destructor must not throw, so a failed release is swallowed.
  try {
    Ask({"release", hostId_});
  } catch (const std::exception&) {
    // The host is gone; it stopped its servers as it went.
  }
}

void RealFtpServer::Adopt(const std::vector<std::string>& started) {
  // The host answers a start with id, port and root.
  if (started.size() < 3) throw std::runtime_error("the test server host answered without a server");
  hostId_ = started[0];
  port_ = std::atoi(started[1].c_str());
  // The root comes back as a Linux path; the "Z:" prefix makes it a path the Windows program under
  // wine can use.
  root_ = std::filesystem::path("Z:" + started[2]);
  folder_ = root_.parent_path();
}

void RealFtpServer::Stop() {
  // hostId_ is kept, so the destructor still sends release and removes the folder.
  if (!hostId_.empty()) Ask({"stop", hostId_});
}

std::string RealFtpServer::log() const {
  // at(0) throws if the host answered only "ok".
  return Ask({"log", hostId_}).at(0);
}

void RealFtpServer::WriteFile(const std::string& name, const std::string& bytes) const {
  Ask({"write", hostId_, name, bytes});
}

void RealFtpServer::WriteFiles(const std::vector<std::string>& names, const std::string& bytes) const {
  // The bytes go before the names, as the host's write-many expects them.
  HostMessage request = {"write-many", hostId_, bytes};
  request.insert(request.end(), names.begin(), names.end());
  Ask(request);
}

std::string RealFtpServer::ReadFile(const std::string& name) const {
  return Ask({"read", hostId_, name}).at(0);
}

bool RealFtpServer::Exists(const std::string& name) const {
  return Ask({"exists", hostId_, name}).at(0) == "1";
}

void RealFtpServer::SetLastWriteTime(const std::string& name,
                                     std::chrono::system_clock::time_point when) const {
  // Nanoseconds since the system clock's epoch, from which the host rebuilds the time point.
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  Ask({"touch", hostId_, name, std::to_string(since.count())});
}

std::uint64_t RealFtpServer::FileIdentity(const std::string& name) const {
  // The host answers the inode as decimal text.
  return std::stoull(Ask({"identity", hostId_, name}).at(0));
}

void RealFtpServer::ClearRoot() const {
  Ask({"clear", hostId_});
}

FtpTestServer::FtpTestServer(std::vector<std::string> switches, std::string user, std::string password)
    : RealFtpServer(std::move(user), std::move(password)) {
  // The members are used, not the parameters, because the base constructor has already moved the
  // parameters into user_ and password_.
  HostMessage request = {"start", "pyftpdlib", user_, password_};
  request.insert(request.end(), switches.begin(), switches.end());
  Adopt(Ask(request));
}

PureFtpTestServer::PureFtpTestServer(PureFtpOptions options, std::string user, std::string password)
    : RealFtpServer(std::move(user), std::move(password)) {
  // An empty certificate path reaches the host as "", which it treats as no certificate.
  Adopt(Ask({"start", "pure-ftpd", user_, password_, std::to_string(options.maxConnectionsPerAddress),
             options.requireTls ? "1" : "0", options.tlsCertificate.string()}));
}

std::filesystem::path PureFtpTestServer::PathOf(const std::string& name) const {
  // The name is converted to Windows-1252 bytes before the path is built.
  return root_ / std::filesystem::path(Utf8ToWindows1252(name));
}

TestCertificate MakeTestCertificate(const std::filesystem::path& folder, const std::string& name) {
  Ask({"certificate", folder.string(), name});
  // The host writes the .crt, .key and .pem files under `folder` with this name; only their paths
  // are built here.
  return {folder / (name + ".crt"), folder / (name + ".key"), folder / (name + ".pem")};
}
