/*
 * Implements the plain operating-system helpers: a sleeping waiter, the machine's name, and
 * entering the executable's folder on Windows.
 */
#include "common/Platform.h"

#include <chrono>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

void SleepingWaiter::Wait(int milliseconds) {
  // Zero or negative waits return at once.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string ComputerName() {
  char buffer[256] = {};
#ifdef _WIN32
  DWORD size = 255;
  if (!GetComputerNameA(buffer, &size)) return {};
#else
  if (gethostname(buffer, 255) != 0) return {};
#endif
  // The last byte is forced to a terminator, since gethostname need not terminate a name it cut
  // short.
  buffer[255] = '\0';
  return std::string(buffer);
}

void EnterProgramFolder() {
#ifdef _WIN32
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // A length equal to the buffer size means the path was cut off, so the buffer doubles and the
    // call is repeated.
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  path.resize(slash);
  SetCurrentDirectoryW(path.c_str());
#endif
}
