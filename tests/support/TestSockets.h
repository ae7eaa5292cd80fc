#pragma once
// Plain TCP sockets for tests that play a server or a relay themselves, on Linux and on Windows alike:
// the same calls (socket, bind, listen, accept, connect, recv, send) with the few that differ named here.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// <windows.h> renames these to their ANSI forms; CFtp has members of the same names.
#undef CreateDirectory
#undef DeleteFile
#undef RemoveDirectory

using TestSocket = SOCKET;
inline constexpr TestSocket kNoSocket = INVALID_SOCKET;

// Winsock works only after WSAStartup; every test that includes this header gets it before main.
inline const bool kTestSocketsReady = [] {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

inline int CloseSocket(TestSocket socket) {
  return closesocket(socket);
}
inline int PollSockets(pollfd* sockets, unsigned count, int milliseconds) {
  return WSAPoll(sockets, count, milliseconds);
}
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using TestSocket = int;
inline constexpr TestSocket kNoSocket = -1;

inline int CloseSocket(TestSocket socket) {
  return close(socket);
}
inline int PollSockets(pollfd* sockets, unsigned count, int milliseconds) {
  return poll(sockets, count, milliseconds);
}
#endif
