#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A program a test starts in a process of its own, on Linux and on Windows alike: the arguments go to
// it as they are (no shell), `environment` is added to this process's own for it, its standard input
// is empty, and its standard output and error go to `output` when one is given (else to this
// process's). The destructor kills a process that is still running. Not copyable.
class TestProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  explicit TestProcess(const std::vector<std::string>& arguments, const Environment& environment = {},
                       const std::filesystem::path& output = {});
  ~TestProcess();
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  bool started() const { return running_; }
  // The exit status once the process has ended within `bound`; -1 if it did not (it keeps running),
  // was killed, or never started.
  int Finish(std::chrono::milliseconds bound);
  // Ends the process at once and waits for it.
  void Kill();

 private:
  bool running_ = false;
#ifdef _WIN32
  void* process_ = nullptr;
#else
  int pid_ = -1;
#endif
};
