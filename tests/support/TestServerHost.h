#pragma once

#include <string>
#include <vector>

// The test server host: a Linux program (test_server_host.cpp) that starts and stops the real FTP test
// servers for test programs that run under wine. A Windows program under wine can start a Linux process
// but cannot wait for it or signal it, so the servers live on the Linux side and the tests talk to the
// host over loopback TCP; its port is in the environment variable VIMO_TEST_SERVER_HOST.
//
// One request per connection: the client sends a message and closes its sending side, the host answers
// with one message and closes. A message is a list of byte strings, each written as its decimal length,
// ':' and its bytes. An answer starts with "ok" or "error" (then the error's text).
//
// Requests: start pyftpdlib <user> <password> <switch>... | start pure-ftpd <user> <password>
// <connections per address> <require TLS 0|1> <certificate file or ""> → ok <id> <port> <root>;
// stop <id> (the server, its folder stays); release <id> (the folder too); log <id> → ok <text>; write <id>
// <name> <bytes>; write-many <id> <bytes> <name>...; read <id> <name> → ok <bytes>; exists <id> <name> → ok
// 0|1; identity <id> <name> → ok <inode>; clear <id>; touch <id> <name> <nanoseconds since 1970>; certificate
// <folder> <name>. Paths may be given as wine sees them ("C:\...", "Z:\...").
using HostMessage = std::vector<std::string>;

std::string EncodeHostMessage(const HostMessage& message);
// Throws std::runtime_error on a malformed message.
HostMessage DecodeHostMessage(const std::string& bytes);

// The environment variable naming the host's port.
inline constexpr const char* kTestServerHostVariable = "VIMO_TEST_SERVER_HOST";
