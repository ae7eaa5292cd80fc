/*
 * Starts and stops the test server process on Linux and serves the disk helpers, which read and
 * write the served folder directly. The base constructor makes a fresh temporary folder holding
 * root_ and the log. FtpTestServer then spawns the Python script with its stdout on a pipe and
 * reads until the first line, which must start with "PORT " and the port the script bound. Spawn
 * sends stderr to server.log, which log() and FailStart read back. Stop terminates and reaps the
 * child, and the destructor stops it before removing the folder.
 */
#include "tests/support/FtpTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// Bounds on waiting for the server's first line and for its exit after SIGTERM.
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(5);

std::filesystem::path MakeTemporaryFolder() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vimo-ftp-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

RealFtpServer::RealFtpServer(std::string user, std::string password)
    : folder_(MakeTemporaryFolder()),
      root_(folder_ / "root"),
      user_(std::move(user)),
      password_(std::move(password)) {
  // root_ lives inside folder_, so removing folder_ removes the served files and the log together.
  std::filesystem::create_directories(root_);
}

RealFtpServer::~RealFtpServer() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void RealFtpServer::Spawn(std::vector<std::string> arguments, int stdoutFd) {
  std::vector<char*> argv;
  // The argv pointers point into the by-value `arguments`, which stays alive until posix_spawn has
  // returned.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string logPath = (folder_ / "server.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd != -1) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  // Opened with O_TRUNC, so each spawn starts the log afresh.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // pid_ is still unset here, so the Stop inside FailStart does nothing and only the folder is
  // removed.
  if (spawned != 0) FailStart("cannot start " + arguments.front());
  pid_ = pid;
}

void RealFtpServer::FailStart(const std::string& what) {
  std::string message = what + ": " + log();
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  throw std::runtime_error(message);
}

void RealFtpServer::Stop() {
  // A pid of -1 or 0 means no child is running, which makes repeated Stop calls and the Stop in
  // the destructor harmless.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  // Polls every 10 ms for up to 5 s; after that SIGKILL and a blocking waitpid make sure the child
  // is reaped.
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    usleep(10000);
  }
  pid_ = -1;
}

std::string RealFtpServer::log() const {
  return ReadWhole(folder_ / "server.log");
}

void RealFtpServer::HandOver(const std::filesystem::path& path) const {
  // A uid of -1 means the server writes as our own account, so nothing is handed over.
  if (ownerUid_ == static_cast<uid_t>(-1)) return;
  if (lchown(path.c_str(), ownerUid_, ownerGid_) != 0) {
    throw std::runtime_error("cannot hand " + path.string() + " to the server's account");
  }
}

void RealFtpServer::WriteFile(const std::string& name, const std::string& bytes) const {
  auto path = PathOf(name);
  std::vector<std::filesystem::path> missing;
  // Collects the missing parents from the deepest up to root_, then creates them top-down so that
  // each one can be handed over; e.g. "a/b/c.txt" gives missing = {root/a/b, root/a}, created as
  // a, then a/b.
  for (auto folder = path.parent_path(); folder != root_ && !std::filesystem::exists(folder);) {
    missing.push_back(folder);
    folder = folder.parent_path();
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    std::filesystem::create_directory(*folder);
    HandOver(*folder);
  }
  {
    // The inner scope closes the stream, so the bytes are on disk before the file is handed over.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  HandOver(path);
}

std::string RealFtpServer::ReadFile(const std::string& name) const {
  return ReadWhole(PathOf(name));
}

void RealFtpServer::SetLastWriteTime(const std::string& name,
                                     std::chrono::system_clock::time_point when) const {
  std::filesystem::last_write_time(PathOf(name), std::chrono::file_clock::from_sys(when));
}

std::uint64_t RealFtpServer::FileIdentity(const std::string& name) const {
  struct stat status {};
  // Gives 0 when the file does not exist.
  return ::stat(PathOf(name).c_str(), &status) == 0 ? status.st_ino : 0;
}

bool RealFtpServer::Exists(const std::string& name) const {
  return std::filesystem::exists(PathOf(name));
}

void RealFtpServer::ClearRoot() const {
  // Removes only the entries, so root_ itself keeps the owner it was handed to.
  for (const auto& entry : std::filesystem::directory_iterator(root_)) std::filesystem::remove_all(entry);
}

FtpTestServer::FtpTestServer(std::vector<std::string> switches, std::string user, std::string password)
    : RealFtpServer(std::move(user), std::move(password)) {
  std::vector<std::string> arguments = {"/usr/bin/python3", VIMO_FTP_SERVER_SCRIPT,
                                        "--root",           root_.string(),
                                        "--host",           "127.0.0.1",
                                        "--port",           "0",
                                        "--user",           user_,
                                        "--password",       password_};
  arguments.insert(arguments.end(), switches.begin(), switches.end());

  int output[2];
  if (pipe(output) != 0) FailStart("cannot create a pipe");
  // The read end is close-on-exec, so the server process does not inherit it.
  fcntl(output[0], F_SETFD, FD_CLOEXEC);
  try {
    Spawn(arguments, output[1]);
  } catch (...) {
    close(output[0]);
    close(output[1]);
    throw;
  }
  // With our copy of the write end closed, read returns 0 once the server closes its stdout or
  // exits, instead of the loop waiting out the deadline.
  close(output[1]);

  std::string line;
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  // The poll timeout is recomputed from what is left of the 20 s; a timeout, a poll error or a
  // read of 0 or less ends the loop early.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{output[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[64];
    ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<size_t>(got));
  }
  close(output[0]);
  // rfind at position 0 tests the prefix; for "PORT 40123\n", atoi from offset 5 gives 40123 and
  // stops at the newline.
  if (line.rfind("PORT ", 0) != 0) FailStart("the FTP server did not start");
  port_ = std::atoi(line.c_str() + 5);
}
