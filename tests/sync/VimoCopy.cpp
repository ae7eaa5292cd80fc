// One copy of the program's logic in a process of its own, for the tests that run several copies
// against one server at once: the start-up, a lesson taught through the reply engine, and the
// close, with every dialog answered "no" and every window a stand-in.
//
//   vimo_copy <folder> <host> <port> <user> <password> <question> <answer> <go-file>
//
// It starts (handing over to the chat), teaches the lesson, writes "<folder>/taught" and then
// waits until <go-file> exists before it closes, so that a test can let many copies close at the
// same moment, or kill one before it closes. Exit status: 0 when the start handed over, the lesson
// was learnt and the close ended the program without a dialog; 1 otherwise.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "chat/ChatEngine.h"
#include "common/TextFile.h"
#include "sync/MainWindowServer.h"
#include "sync/ProgramValues.h"
#include "sync/SharedFiles.h"
#include "sync/StartupSequence.h"
#include "tests/support/FakePlatform.h"
#include "tests/sync/QuietViews.h"

namespace {

class LoadWindow final : public QuietStartupView {
 public:
  void PrintLine(const std::string& text) override {
    if (text.rfind("Error: ", 0) == 0) std::fprintf(stderr, "start: %s\n", text.c_str());
  }
};

class FixedChance final : public RandomSource {
 public:
  double NextUniform() override { return 0.5; }
};

class Today final : public Clock {
 public:
  std::chrono::year_month_day LocalToday() override {
    return std::chrono::year_month_day(
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  }
  std::chrono::milliseconds Elapsed() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
};

class MainWindow final : public MainWindowView {
 public:
  void SetFlagText(const std::string&) override {}
  void SelectFlagTab(FlagTab) override {}
  void SetFlagButtonsEnabled(bool) override {}
  void ShowAgain() override {}
};

class CloseWindow final : public UploadWindow {
 public:
  void Show() override {}
  void PrintLine(const std::string& text) override {
    if (text.rfind("Error: ", 0) == 0) std::fprintf(stderr, "close: %s\n", text.c_str());
  }
  void Close() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr,
                 "usage: vimo_copy <folder> <host> <port> <user> <password> <question> <answer> <go-file>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const ServerSettings settings{argv[2], static_cast<std::int16_t>(std::stoi(argv[3])), argv[4], argv[5],
                                FtpTls::Optional};
  // The fixed pauses of the windows are for people; the lock's retries are real.
  RecordingWaiter waiter;
  waiter.hook = [](int milliseconds) {
    if (milliseconds == LockTiming{}.retryMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  RecordingPump pump;
  ScriptedDialogs dialogs;
  dialogs.AnswerAllAndReport();
  RecordingDesktop desktop;
  desktop.startSucceeds = false;
  ProgramValues values;

  LoadWindow loadWindow;
  StartupSequence startup(loadWindow, values, {dialogs, waiter, pump, desktop}, settings, folder,
                          "dator-" + folder.filename().string());
  startup.Start();
  if (startup.outcome() != StartupSequence::Outcome::HandedOver) return 1;

  PlainChatView chat;
  FixedChance chance;
  Today today;
  ChatEngine engine(chat, waiter, pump, chance, today, folder);
  chat.input = argv[6];
  engine.SendLine();
  chat.input = argv[7];
  engine.SendLine();
  const bool learnt = engine.Brain().FindAnswer(argv[6]).has_value();
  WriteFileAtomically(folder / "taught", "1");

  while (!std::filesystem::exists(argv[8])) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  MainWindow mainWindow;
  CloseWindow closeWindow;
  MainWindowServer server(mainWindow, closeWindow, values, dialogs, pump, settings, folder);
  server.SetWaiter(waiter);
  bool cancel = false;
  if (server.CloseAndUpload() == MainWindowServer::AfterClose::StayOpen) cancel = true;
  return learnt && !cancel && server.ProgramEnding() && dialogs.shown().empty() ? 0 : 1;
}
