// What the test servers do alike on Linux and, through the test server host, under wine.
#include <stdexcept>

#include "tests/support/FtpTestServer.h"
#include "tests/support/PureFtpTestServer.h"

std::filesystem::path RealFtpServer::PathOf(const std::string& name) const {
  // The name's bytes are taken as UTF-8, which is how the pyftpdlib server keeps names on its
  // disk.
  return root_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

#ifndef _WIN32
void RealFtpServer::WriteFiles(const std::vector<std::string>& names, const std::string& bytes) const {
  for (const auto& name : names) WriteFile(name, bytes);
}
#endif

void RealFtpServer::WriteText(const std::string& name, const std::string& crlfText) const {
  std::string stored;
  for (size_t i = 0; i < crlfText.size(); ++i) {
    // Drops a CR only when an LF follows it, e.g. "a\r\nb\r" is stored as "a\nb\r".
    if (crlfText[i] == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') continue;
    stored += crlfText[i];
  }
  WriteFile(name, stored);
}

std::string RealFtpServer::ReadText(const std::string& name) const {
  std::string sent;
  for (char c : ReadFile(name)) {
    // Every LF gets a CR before it, so a stored "\r\n" would come back as "\r\r\n".
    if (c == '\n') sent += '\r';
    sent += c;
  }
  return sent;
}

std::unique_ptr<RealFtpServer> StartTestServer(const std::string& kind) {
  if (kind == "pure-ftpd") {
    PureFtpOptions options;
    // pure-ftpd is started with one connection per client address, the limit the program must live
    // with.
    options.maxConnectionsPerAddress = 1;
    return std::make_unique<PureFtpTestServer>(options);
  }
  if (kind == "pyftpdlib") return std::make_unique<FtpTestServer>();
  throw std::invalid_argument("no test server of the kind " + kind);
}
