/*
 * Starts a child program with an extended environment, empty standard input and optionally
 * redirected output, then waits for it or kills it; one implementation for Windows and one for
 * POSIX is chosen at compile time. On Windows the arguments are joined into one command line,
 * quoted so the child's C runtime splits them back. The environment becomes a UTF-16 block, and
 * inheritable handles for NUL and the output file are handed over as the standard handles. On
 * POSIX the argument and environment strings are copied into owned vectors whose char pointers
 * feed posix_spawn, with file actions that open /dev/null and the output file in the child.
 * running_ tells Finish and Kill whether a process still has to be reaped; both clear it once it
 * is, so the destructor's Kill does nothing after a successful Finish.
 */
#include "tests/support/TestProcess.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's own environment, read by EnvironmentWith to build the child's.
extern char** environ;
#endif

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& text) {
  // An empty text returns at once instead of calling the conversion with a zero length.
  if (text.empty()) return {};
  // Converts from the ANSI code page (CP_ACP), not from UTF-8: this first call only measures the
  // wide length, and the second fills a buffer of exactly that size.
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(),
                                                                 static_cast<int>(text.size()), nullptr, 0)),
                    L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      static_cast<int>(wide.size()));
  return wide;
}

// One argument as the C runtime's command line parser gives it back: quoted when needed, with the
// backslashes before a quote (or before the closing quote) doubled.
std::wstring Quoted(const std::wstring& argument) {
  // An argument with no space, tab or quote passes unchanged; an empty one is still quoted, so it
  // stays an argument ("") instead of vanishing.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are only special before a quote. For a\"b the single backslash before the quote
    // becomes 1*2+1 = 3 backslashes followed by the quote, giving a\\\"b, which the parser reads
    // back as a\"b.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // Trailing backslashes come right before the closing quote, so they are doubled too: "my dir\"
  // is written as "my dir\\".
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// This process's environment block with `added` put in (replacing variables of the same name).
std::wstring EnvironmentBlock(const TestProcess::Environment& added) {
  std::wstring block;
  wchar_t* own = GetEnvironmentStringsW();
  // The block is a run of NUL-terminated "name=value" strings ending with an empty string; entry
  // steps past each string's terminator.
  for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    bool replaced = false;
    for (const auto& [name, value] : added) {
      const std::wstring prefix = Wide(name) + L"=";
      // Names are compared without regard to case, as Windows treats them. The "=" in the prefix
      // keeps PATH from matching PATHEXT.
      replaced = replaced || _wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
    }
    if (!replaced) block += text + L'\0';
  }
  FreeEnvironmentStringsW(own);
  for (const auto& [name, value] : added) block += Wide(name) + L"=" + Wide(value) + L'\0';
  // The extra NUL ends the block; CREATE_UNICODE_ENVIRONMENT in the constructor tells
  // CreateProcessW that it is UTF-16.
  return block + L'\0';
}

HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  // The handles must be inheritable, because the child receives its standard handles only through
  // inheritance. Shared read and write access lets the test open the output file while the child
  // still holds it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TestProcess::TestProcess(const std::vector<std::string>& arguments, const Environment& environment,
                         const std::filesystem::path& output) {
  std::wstring commandLine;
  for (const auto& argument : arguments)
    commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(Wide(argument));
  std::wstring block = EnvironmentBlock(environment);
  HANDLE input = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = output.empty() ? GetStdHandle(STD_OUTPUT_HANDLE)
                              : Inheritable(output.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out;
  // With an output file, standard error shares the same handle, so both streams land in that one
  // file.
  startup.hStdError = output.empty() ? GetStdHandle(STD_ERROR_HANDLE) : out;
  PROCESS_INFORMATION info{};
  // TRUE passes the inheritable handles on. commandLine must be a writable buffer, since
  // CreateProcessW may change it.
  running_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                            block.data(), nullptr, &startup, &info) != 0;
  // The parent's copies are closed whether or not the start succeeded; the child keeps its
  // inherited ones. Handles from GetStdHandle are not closed.
  CloseHandle(input);
  if (!output.empty()) CloseHandle(out);
  if (!running_) return;
  // Only the process handle is kept, for waiting and killing.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
}

TestProcess::~TestProcess() {
  Kill();
}

int TestProcess::Finish(std::chrono::milliseconds bound) {
  // On a timeout running_ stays true, so Finish can be called again, or the destructor kills the
  // process.
  if (!running_ || WaitForSingleObject(process_, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0)
    return -1;
  DWORD status = 0;
  GetExitCodeProcess(process_, &status);
  CloseHandle(process_);
  running_ = false;
  return static_cast<int>(status);
}

void TestProcess::Kill() {
  if (!running_) return;
  // Exit code 1 for the killed process. The wait makes sure it is gone before its handle is
  // closed.
  TerminateProcess(process_, 1);
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
  running_ = false;
}

#else

namespace {

std::vector<std::string> EnvironmentWith(const TestProcess::Environment& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    // rfind(..., 0) is a prefix test; unlike on Windows, names match case-sensitively here.
    for (const auto& [name, value] : added) replaced = replaced || text.rfind(name + "=", 0) == 0;
    if (!replaced) entries.push_back(text);
  }
  for (const auto& [name, value] : added) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers point into the strings' own buffers, so they stay valid only while `texts` lives
// unchanged. The trailing nullptr ends argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TestProcess::TestProcess(const std::vector<std::string>& arguments, const Environment& environment,
                         const std::filesystem::path& output) {
  // Copied because Pointers needs non-const buffers, and they must outlive the posix_spawn call.
  std::vector<std::string> argumentTexts = arguments;
  std::vector<std::string> environmentTexts = EnvironmentWith(environment);
  std::vector<char*> argv = Pointers(argumentTexts);
  std::vector<char*> envp = Pointers(environmentTexts);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child before the program is executed, so the parent's descriptors are
  // untouched.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The dup2 comes after the open, so standard error becomes a copy of the new standard output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  pid_t pid = -1;
  // argv[0] is used as a path as it stands: posix_spawn, unlike posix_spawnp, does not search
  // PATH.
  running_ = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  pid_ = running_ ? pid : -1;
}

TestProcess::~TestProcess() {
  Kill();
}

int TestProcess::Finish(std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  int status = 0;
  // Polls with WNOHANG every 10 ms; waitpid returns pid_ only once the child has ended and been
  // reaped.
  while (running_ && waitpid(pid_, &status, WNOHANG) != pid_) {
    // The child is left running and running_ stays true, as in the Windows version.
    if (std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // running_ is false here only when the process never started.
  if (!running_) return -1;
  running_ = false;
  // A child ended by a signal gives -1, because WIFEXITED is false.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TestProcess::Kill() {
  if (!running_) return;
  // SIGKILL cannot be caught. The blocking waitpid reaps the child so no zombie is left.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  running_ = false;
}

#endif
