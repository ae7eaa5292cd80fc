// The shared brain as many users meet it: copies closing at the same moment, a copy killed after a
// lesson, locks left behind or held, transfers that break at start, servers that will not rename
// onto a name. Against the project's server and pure-ftpd; fault switches only exist on ours.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "chat/BlockList.h"
#include "chat/BrainStore.h"
#include "chat/ChatEngine.h"
#include "chat/LessonJournal.h"
#include "common/TextFile.h"
#include "common/Windows1252.h"
#include "sync/MainWindowServer.h"
#include "sync/SharedBrain.h"
#include "sync/StartupSequence.h"
#include "tests/support/ChatDoubles.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/PureFtpTestServer.h"
#include "tests/support/SyncTestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestServerSettings.h"
#include "tests/sync/FlagAndShutdownFakes.h"
#include "tests/sync/QuietViews.h"

namespace {

using namespace std::chrono_literals;

const std::string kBrain = BrainText(1500);

void SeedServer(const RealFtpServer& server) {
  SeedAccount(server, {.brain = kBrain, .backup = kBrain, .manualBackup = kBrain});
}

// Waits until the condition holds or the bound has passed; true when it holds.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// One copy of the program in a process of its own (tests/sync/VimoCopy.cpp).
class Copy {
 public:
  Copy(const RealFtpServer& server, const std::filesystem::path& folder, const std::string& question,
       const std::string& answer, const std::filesystem::path& goFile)
      : folder_((std::filesystem::create_directories(folder), folder)),
        process_(Arguments(SettingsFor(server), server.port(), folder, question, answer, goFile)) {}

  bool Taught() const { return std::filesystem::exists(folder_ / "taught"); }
  // The exit status once the copy has ended within the bound; -1 if it did not.
  int Finish(std::chrono::seconds bound) { return process_.Finish(bound); }
  void Kill() { process_.Kill(); }

 private:
  static std::vector<std::string> Arguments(const ServerSettings& settings, int port,
                                            const std::filesystem::path& folder, const std::string& question,
                                            const std::string& answer, const std::filesystem::path& goFile) {
    return {VIMO_COPY_PROGRAM, folder.string(), settings.host, std::to_string(port), settings.user,
            settings.password, question,        answer,        goFile.string()};
  }

  std::filesystem::path folder_;
  TestProcess process_;
};

// A start-up of its own in a program folder; the outcome is what the window would see.
struct Start {
  Start(const RealFtpServer& server, const std::filesystem::path& folder, std::string computer = "testdator")
      : sequence(view, values, {dialogs, waiter, pump, desktop}, SettingsFor(server), folder,
                 std::move(computer)) {
    std::filesystem::create_directories(folder);
    dialogs.AnswerAllWithDefault();
    sequence.Start();
  }

  struct View final : QuietStartupView {
    void ShowNotice(StartupNotice notice, bool visible) override {
      if (visible && notice == StartupNotice::Hjärnaförstörd_lbl1) restoreShown = true;
    }
    void PrintLine(const std::string& text) override { printed += text + "\n"; }
    bool restoreShown = false;
    std::string printed;
  } view;
  ProgramValues values;
  ScriptedDialogs dialogs;
  RecordingWaiter waiter;
  RecordingPump pump;
  RecordingDesktop desktop;
  StartupSequence sequence;
};

// A close of its own in a program folder: what the windows would have shown, and whether the main
// window stayed open. Dialogs not scripted beforehand (`script`) fail the test.
struct Close {
  Close(const RealFtpServer& server, const std::filesystem::path& folder, Waiter& waiter,
        const std::function<void(ScriptedDialogs&)>& script = {}, UtcClock clock = SystemUtcSeconds,
        std::string computer = "testdator") {
    if (script) script(dialogs);
    MainWindowServer handlers(window, uploadWindow, values, dialogs, pump, SettingsFor(server), folder);
    handlers.SetWaiter(waiter);
    handlers.SetClock(std::move(clock));
    handlers.SetComputerName(std::move(computer));
    if (handlers.CloseAndUpload() == MainWindowServer::AfterClose::StayOpen) stayedOpen = true;
  }
  bool Printed(const std::string& line) const {
    return std::find(uploadWindow.allLines.begin(), uploadWindow.allLines.end(), line) !=
           uploadWindow.allLines.end();
  }

  ProgramValues values;
  ScriptedDialogs dialogs;
  RecordingPump pump;
  RecordingMainWindow window;
  RecordingUploadWindow uploadWindow{values};
  bool stayedOpen = false;
};

// A copy's pending lesson "q" → "a": in its journal and its brain, and not yet on the server.
void TeachPending(const RealFtpServer& server, const std::filesystem::path& folder) {
  server.WriteText("brain.txt", kBrain);
  WriteBytes(folder / "brain.txt", kBrain);
  ASSERT_TRUE(LessonJournal(folder / "Data/lessons.vimo").Record({Lesson::Kind::Taught, "q", "a"}));
}

bool LessonOnServerIs(const RealFtpServer& server, const std::string& brain) {
  return server.ReadText("brain.txt") == brain;
}
bool LessonOnServer(const RealFtpServer& server) {
  return server.ReadText("brain.txt") == kBrain + "\r\n*\r\nq\r\na\r\n";
}

// This computer's clock, off by the given minutes.
UtcClock SkewedClock(int minutes) {
  return [minutes] { return SystemUtcSeconds() + minutes * 60; };
}

// The name of the generation `daysAgo` days before today (on a server listing UTC).
std::string GenerationDaysAgo(int daysAgo, std::uint64_t records) {
  return GenerationName(DayOf(SystemUtcSeconds() - daysAgo * 86400), records);
}

// Dates a generation on the day its name says, at this time of day, as the start that wrote it would.
void DateAsNamed(const RealFtpServer& server, const std::string& name) {
  using namespace std::chrono;
  const int day = ParseGenerationName(name)->day;
  const sys_days named{year{day / 10000} / month{static_cast<unsigned>(day / 100 % 100)} / (day % 100)};
  const auto back = system_clock::now() - floor<days>(system_clock::now()) + named - system_clock::now();
  server.SetLastWriteTime(name, system_clock::now() + back);
}

// A generation as the start `daysAgo` days back left it.
void WriteGeneration(const RealFtpServer& server, int daysAgo, int records) {
  server.WriteText(GenerationDaysAgo(daysAgo, records), BrainText(records));
  DateAsNamed(server, GenerationDaysAgo(daysAgo, records));
}

// Another copy's lock with its mark, `age` old; as a file named like the lock when asked (the
// helpers hand files and folders to the server's account, which must be able to remove them).
void PlaceLock(const RealFtpServer& server, std::chrono::minutes age, bool asFile = false) {
  server.WriteFile(asFile ? "vimo.lock" : "vimo.lock/0123456789abcdef", "");
  server.SetLastWriteTime("vimo.lock", std::chrono::system_clock::now() - age);
}

// The administrator's tool run against the server as a script runs it (--yes); its output and
// exit status.
std::pair<int, std::string> RunAdmin(const RealFtpServer& server, const std::filesystem::path& scratch,
                                     const std::string& arguments) {
  const ServerSettings settings = SettingsFor(server);
  const std::filesystem::path output = scratch / "admin-output.txt";
  std::vector<std::string> command = {VIMO_ADMIN_PROGRAM};
  for (std::size_t at = 0; at < arguments.size();) {
    const std::size_t blank = std::min(arguments.find(' ', at), arguments.size());
    command.push_back(arguments.substr(at, blank - at));
    at = blank + 1;
  }
  const int status = TestProcess(command,
                                 {{"VIMO_FTP_HOST", settings.host},
                                  {"VIMO_FTP_PORT", std::to_string(server.port())},
                                  {"VIMO_FTP_USER", settings.user},
                                  {"VIMO_FTP_PASSWORD", settings.password},
                                  {"VIMO_FTP_TLS", "optional"}},
                                 output)
                         .Finish(std::chrono::seconds(120));
  return {status, ReadFileBytes(output).value_or("")};
}

class SharedBrainTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Without a limit per address: the copies all come from 127.0.0.1.
  void StartServer() {
    if (GetParam() == "pure-ftpd") {
      server = std::make_unique<PureFtpTestServer>();
    } else {
      server = std::make_unique<FtpTestServer>();
    }
    SeedServer(*server);
  }

  std::unique_ptr<RealFtpServer> server;
  TempFolder folders{"vimo-copies"};
};

TEST_P(SharedBrainTest, CopiesClosingAtTheSameMomentKeepEveryLessonAndEveryComputer) {
  StartServer();
  for (const int copies : {2, 5, 10}) {
    SCOPED_TRACE(std::to_string(copies) + " copies");
    server->WriteText("brain.txt", kBrain);
    server->WriteText("användare.txt", "alfa\r\n");
    const auto round = folders / ("round" + std::to_string(copies));
    const auto go = round / "go";
    std::vector<std::unique_ptr<Copy>> running;
    for (int i = 0; i < copies; ++i) {
      running.push_back(std::make_unique<Copy>(*server, round / ("copy" + std::to_string(i)),
                                               "lektion " + std::to_string(i), "svar " + std::to_string(i),
                                               go));
    }
    for (auto& copy : running) ASSERT_TRUE(WaitFor([&] { return copy->Taught(); }, 120s)) << server->log();
    WriteBytes(go, "go");
    for (auto& copy : running) EXPECT_EQ(copy->Finish(120s), 0) << server->log();

    // A fresh start knows every lesson, and the list holds every computer once.
    Start fresh(*server, round / "fresh");
    ASSERT_EQ(fresh.sequence.outcome(), StartupSequence::Outcome::HandedOver);
    const BrainStore brain(round / "fresh" / "brain.txt");
    EXPECT_EQ(brain.CountBrainCells(), 1500u + copies);
    for (int i = 0; i < copies; ++i) {
      EXPECT_EQ(brain.FindAnswer("lektion " + std::to_string(i)), "svar " + std::to_string(i));
      EXPECT_NE(server->ReadText("användare.txt").find("dator-copy" + std::to_string(i) + "\r\n"),
                std::string::npos);
    }
    EXPECT_FALSE(server->Exists("vimo.lock"));
  }
}

TEST_P(SharedBrainTest, ALessonOfACopyKilledBeforeItClosedGoesUpWithTheNextClose) {
  StartServer();
  const auto program = folders / "program";
  {
    Copy copy(*server, program, "vem lever", "jag", folders / "never");
    ASSERT_TRUE(WaitFor([&] { return copy.Taught(); }, 60s)) << server->log();
    copy.Kill();
  }
  ASSERT_EQ(BrainStore(program / "brain.txt").FindAnswer("vem lever"), "jag");
  EXPECT_EQ(BrainStore::ToShown(server->ReadText("brain.txt")), BrainStore::ToShown(kBrain));

  // The next session: the start brings the pending lesson back into the chat, the close sends it.
  Start next(*server, program);
  ASSERT_EQ(next.sequence.outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_EQ(BrainStore(program / "brain.txt").FindAnswer("vem lever"), "jag");
  RecordingWaiter waiter;
  const Close close(*server, program, waiter);
  EXPECT_TRUE(close.dialogs.shown().empty());
  EXPECT_EQ(server->ReadText("brain.txt"), kBrain + "\r\n*\r\nvem lever\r\njag\r\n");
  EXPECT_TRUE(LessonJournal(program / "Data/lessons.vimo").Read().empty());
}

TEST_P(SharedBrainTest, GenerationsAreKeptADayAtATimeAndOneCanBePutBack) {
  StartServer();
  for (int day = 20; day >= 6; --day) WriteGeneration(*server, day, 1500 + day);
  for (int start = 0; start < 2; ++start) {
    Start again(*server, folders / "program");
    ASSERT_EQ(again.sequence.outcome(), StartupSequence::Outcome::HandedOver);
  }
  // Today's from the first start, the thirteen newest of the others; the second start wrote none.
  EXPECT_EQ(server->ReadText(GenerationDaysAgo(0, 1500)), kBrain);
  for (int day = 20; day >= 6; --day)
    EXPECT_EQ(server->Exists(GenerationDaysAgo(day, 1500 + day)), day <= 18) << day;

  CFtp ftp;
  ftp.SetTls(FtpTls::Optional);  // the test server speaks plain FTP
  ftp.Port(static_cast<std::int16_t>(server->port()));
  ASSERT_TRUE(ftp.Connect("127.0.0.1", server->user(), server->password(), ""));
  ftp.TransferType(1);
  RecordingWaiter waiter;
  std::string failure;
  EXPECT_TRUE(RestoreGeneration(ftp, waiter, GenerationDaysAgo(7, 1507), folders / "scratch.txt", failure))
      << failure;
  EXPECT_EQ(server->ReadText("brain.txt"), BrainText(1507));
  EXPECT_FALSE(RestoreGeneration(ftp, waiter, "brain2.txt", folders / "scratch.txt", failure));
  EXPECT_EQ(server->ReadText("brain2.txt"), kBrain);
  EXPECT_FALSE(server->Exists("vimo.lock"));
}

TEST_P(SharedBrainTest, ACloseThatFindsNoBrainMergesOntoTheNewestWholeCopyAndPutsItBack) {
  StartServer();
  const auto program = folders / "program";
  TeachPending(*server, program);
  std::filesystem::remove(server->PathOf("brain.txt"));
  server->WriteText("brain2.txt", BrainText(1600));
  RecordingWaiter waiter;
  const Close close(*server, program, waiter);
  EXPECT_TRUE(close.dialogs.shown().empty());
  EXPECT_EQ(server->ReadText("brain.txt"), BrainText(1600) + "\r\n*\r\nq\r\na\r\n");
  EXPECT_EQ(server->ReadText("brain2.txt"), BrainText(1600));
  EXPECT_TRUE(LessonJournal(program / "Data/lessons.vimo").Read().empty());
}

// One odd file at a time, as vandals, the administrator's editor or a copy with a wrong clock leave
// them: the chat opens, the lesson of the close after it reaches the server, and no real generation
// goes.
TEST_P(SharedBrainTest, NoSingleOddFileLocksUsersOutOrErasesHistory) {
  const std::string yesterday = GenerationDaysAgo(1, 99999999);
  const std::string fast = GenerationName(DayOf(SystemUtcSeconds() + 400 * 86400), 1500);
  struct Case {
    std::string what;
    std::function<void(const RealFtpServer&)> place;
    std::vector<std::string> left;  // odd files that must stay
    bool repaired = false;          // the brain came back from "/brain2.txt"
  };
  const Case cases[] = {
      {"a tiny file that names a huge brain",
       [&](auto& s) { s.WriteFile(yesterday, "skräp\n"); },
       {yesterday}},
      {"well-formed junk under that name",
       [&](auto& s) { s.WriteText(yesterday, BrainText(1500)); },
       {yesterday}},
      {"a generation dated 2099",
       [](auto& s) { s.WriteText("brain-20991231-1.txt", "x"); },
       {"brain-20991231-1.txt"}},
      {"a copy 400 days fast", [&](auto& s) { s.WriteText(fast, kBrain); }, {fast}},
      {"fourteen tiny generations of yesterday",
       [](auto& s) {
         for (int i = 1; i <= 14; ++i) s.WriteText(GenerationDaysAgo(1, i), "x");
       },
       {GenerationDaysAgo(1, 1), GenerationDaysAgo(1, 14)}},
      {"line ends converted twice", [](auto& s) { s.WriteFile("brain.txt", kBrain); }, {}},
      {"a brain that is a folder",
       [](auto& s) {
         std::filesystem::remove(s.PathOf("brain.txt"));
         s.WriteFile("brain.txt/x", "");
       },
       {},
       true},
      {"a brain too large to fetch",
       [](auto& s) { std::filesystem::resize_file(s.PathOf("brain.txt"), kBrainMaxBytes + 1); },
       {},
       true},
  };
  StartServer();
  for (const Case& odd : cases) {
    SCOPED_TRACE(odd.what);
    server->ClearRoot();
    SeedServer(*server);
    server->WriteText("brain2.txt", BrainText(1600));
    for (int day = 2; day <= 15; ++day) WriteGeneration(*server, day, 1500);
    odd.place(*server);
    TempFolder program{"vimo-odd"};
    Start start(*server, program.path());
    ASSERT_EQ(start.sequence.outcome(), StartupSequence::Outcome::HandedOver);
    EXPECT_EQ(start.view.restoreShown, odd.repaired);
    ASSERT_TRUE(LessonJournal(program / "Data/lessons.vimo").Record({Lesson::Kind::Taught, "q", "a"}));
    RecordingWaiter waiter;
    const Close close(*server, program.path(), waiter);
    EXPECT_TRUE(close.dialogs.shown().empty());
    EXPECT_EQ(server->ReadText("brain.txt"),
              (odd.repaired ? BrainText(1600) : kBrain) + "\r\n*\r\nq\r\na\r\n");
    // Generations whose names cannot be believed are printed, and left as they are.
    for (const std::string& name : odd.left) {
      EXPECT_TRUE(server->Exists(name)) << name;
      if (name.find(yesterday.substr(0, 15)) == 0) {
        EXPECT_NE(start.view.printed.find(name), std::string::npos) << name;
      }
    }
    // Today's generation is written and none of the fourteen real ones is pruned for it.
    EXPECT_EQ(server->Exists(GenerationDaysAgo(0, 1500)), !odd.repaired);
    for (int day = 2; day <= 15; ++day)
      EXPECT_EQ(server->Exists(GenerationDaysAgo(day, 1500)), day < 15 || odd.repaired) << day;
  }
}

// The close against a lock another copy left or holds.
class LockTest : public SharedBrainTest {
 protected:
  void PlaceLock(std::chrono::minutes age, bool asFile = false) { ::PlaceLock(*server, age, asFile); }

  TempFolder folder{"vimo-lock"};
  RecordingWaiter waiter;
};

TEST_P(SharedBrainTest, AJournalLineTheBrainCannotHoldIsSetAsideOnceAndBlocksNothing) {
  StartServer();
  const auto folder = folders.path() / "copy";
  TeachPending(*server, folder);
  const std::string unstorable = LessonJournal::Line({Lesson::Kind::Taught, "ny\rrad", "svar"});
  ASSERT_TRUE(AppendToFileDurably(folder / "Data/lessons.vimo", unstorable));
  RecordingWaiter waiter;
  const Close close(*server, folder, waiter);
  EXPECT_FALSE(close.stayedOpen);
  EXPECT_TRUE(LessonOnServer(*server));
  EXPECT_EQ(ReadFileBytes(folder / "Data/lessons-set-aside.vimo"), unstorable);
  EXPECT_FALSE(std::filesystem::exists(folder / "Data/lessons.vimo"));
}

TEST_P(SharedBrainTest, WhatAVandalTeachesIsRecordedRefusedAndTakenBack) {
  StartServer();
  server->WriteText(Windows1252ToUtf8(kBlockListFile), "Fulord\r\n");
  const auto vandal = folders.path() / "vandal";
  const auto other = folders.path() / "other";
  RecordingWaiter waiter;
  {
    Start start(*server, vandal, "vandaldator");
    ASSERT_EQ(start.sequence.outcome(), StartupSequence::Outcome::HandedOver);
  }
  EXPECT_EQ(ReadFileBytes(vandal / PathFromUtf8(Windows1252ToUtf8(kBlockListFile))), "Fulord\r\n");
  // The chat of that start refuses the listed word and leaves its journal alone.
  {
    PlainChatView view;
    ScriptedRandom random;
    FixedClock clock;
    RecordingPump pump;
    ChatEngine chat(view, waiter, pump, random, clock, vandal);
    for (const char* line : {"okänd fråga", "FULORD!"}) {
      view.input = W(line);
      chat.SendLine();
    }
    EXPECT_FALSE(chat.TeachMode());
    EXPECT_TRUE(chat.Journal().Read().empty());
  }
  // A lesson journalled before the list had its word is refused by the close, and recorded so.
  LessonJournal journal(vandal / "Data/lessons.vimo");
  ASSERT_TRUE(journal.Record({Lesson::Kind::Taught, "q1", "a1"}));
  ASSERT_TRUE(journal.Record({Lesson::Kind::Taught, "q2", W("ett fulord här")}));
  Close(*server, vandal, waiter, {}, SystemUtcSeconds, "vandaldator");
  ASSERT_TRUE(LessonOnServerIs(*server, kBrain + "\r\n*\r\nq1\r\na1\r\n"));
  Start(*server, other, "annandator");
  ASSERT_TRUE(LessonJournal(other / "Data/lessons.vimo").Record({Lesson::Kind::Taught, "q3", "a3"}));
  Close(*server, other, waiter, {}, SystemUtcSeconds, "annandator");

  const auto [listed, lessons] = RunAdmin(*server, folders.path(), "lessons --computer vandaldator");
  EXPECT_EQ(listed, 0);
  EXPECT_NE(lessons.find("vandaldator\ttaught\tq1\ta1"), std::string::npos) << lessons;
  EXPECT_NE(lessons.find("vandaldator\trefused\tq2"), std::string::npos) << lessons;
  EXPECT_EQ(lessons.find("q3"), std::string::npos) << lessons;

  // Only the vandal's lesson goes; the other computer's record keeps its bytes.
  EXPECT_EQ(RunAdmin(*server, folders.path(), "undo --computer vandaldator --yes").first, 0);
  EXPECT_EQ(server->ReadText("brain.txt"), kBrain + "\r\n*\r\nq3\r\na3\r\n");
  EXPECT_EQ(RunAdmin(*server, folders.path(), "undo --computer vandaldator").first, 0)
      << "nothing left to take";

  // Blocking a word removes the records that hold it and lists it for every copy.
  const auto [blocked, said] = RunAdmin(*server, folders.path(), "block a3 --yes");
  EXPECT_EQ(blocked, 0) << said;
  EXPECT_EQ(server->ReadText("brain.txt"), kBrain);
  EXPECT_EQ(server->ReadText(Windows1252ToUtf8(kBlockListFile)), "Fulord\r\na3\r\n");
  EXPECT_NE(RunAdmin(*server, folders.path(), "block ord").first, 0) << "a script must confirm";
}

TEST_P(LockTest, AStaleLockIsBrokenAndALiveOneIsWaitedForWithinTheBound) {
  StartServer();
  {
    SCOPED_TRACE("a lock left ten minutes ago by a copy that died");
    TeachPending(*server, folder.path());
    PlaceLock(10min);
    const Close close(*server, folder.path(), waiter);
    EXPECT_FALSE(close.stayedOpen);
    EXPECT_TRUE(LessonOnServer(*server));
    EXPECT_TRUE(waiter.waits.empty());
    EXPECT_FALSE(server->Exists("vimo.lock"));
  }
  {
    SCOPED_TRACE("a live lock, released by its holder after three pauses");
    TeachPending(*server, folder.path());
    PlaceLock(0min);
    waiter.hook = [&](int) {
      if (waiter.waits.size() == 3) std::filesystem::remove_all(server->PathOf("vimo.lock"));
    };
    const Close close(*server, folder.path(), waiter);
    EXPECT_FALSE(close.stayedOpen);
    EXPECT_TRUE(LessonOnServer(*server));
    EXPECT_EQ(waiter.waits, (std::vector<int>{500, 500, 500}));
    EXPECT_TRUE(close.Printed(W("Väntar på att en annan Vimo ska bli klar...")));
    EXPECT_TRUE(close.dialogs.shown().empty());
  }
  {
    SCOPED_TRACE("a live lock that outlasts the bound: the lesson waits in the journal");
    TeachPending(*server, folder.path());
    PlaceLock(0min);
    waiter.waits.clear();
    waiter.hook = nullptr;
    const Close close(*server, folder.path(), waiter,
                      [](ScriptedDialogs& dialogs) { dialogs.AnswerNext(DialogAnswer::Yes); });
    EXPECT_TRUE(close.stayedOpen);
    EXPECT_EQ(static_cast<int>(waiter.waits.size()), LockTiming{}.waitLimitMs / LockTiming{}.retryMs);
    EXPECT_EQ(server->ReadText("brain.txt"), kBrain);
    EXPECT_EQ(LessonJournal(folder.path() / "Data/lessons.vimo").Read().size(), 1u);
    EXPECT_EQ(close.dialogs.CountTitled(W("Vimo - Fel!")), 1);
    // Printed in the windows' Windows-1252, so that "försök" is not garbled on the screen.
    EXPECT_TRUE(close.Printed(W("Error: !En annan Vimo laddar upp just nu; försök igen om en stund.")));
    // The other copy's lock is still its own.
    EXPECT_TRUE(server->Exists("vimo.lock/0123456789abcdef"));
  }
  {
    SCOPED_TRACE("a file named like the lock, left ten minutes ago");
    std::filesystem::remove_all(server->PathOf("vimo.lock"));
    TeachPending(*server, folder.path());
    PlaceLock(10min, true);
    const Close close(*server, folder.path(), waiter);
    EXPECT_TRUE(LessonOnServer(*server));
    EXPECT_FALSE(server->Exists("vimo.lock"));
  }
  {
    SCOPED_TRACE("a lock left an hour ago with a folder inside");
    server->WriteFile("vimo.lock/sub/x", "");
    TeachPending(*server, folder.path());
    PlaceLock(60min);
    waiter.waits.clear();
    const Close close(*server, folder.path(), waiter);
    EXPECT_TRUE(LessonOnServer(*server));
    EXPECT_TRUE(waiter.waits.empty());
    EXPECT_FALSE(server->Exists("vimo.lock"));
  }
  {
    SCOPED_TRACE("a lock dated a day ahead");
    TeachPending(*server, folder.path());
    PlaceLock(-24h);
    const Close close(*server, folder.path(), waiter);
    EXPECT_TRUE(LessonOnServer(*server));
    EXPECT_TRUE(waiter.waits.empty());
  }
  for (const int skew : {-10, 10}) {
    SCOPED_TRACE("this computer's clock " + std::to_string(skew) + " minutes off: a live lock is waited for");
    TeachPending(*server, folder.path());
    PlaceLock(0min);
    waiter.waits.clear();
    waiter.hook = [&](int) {
      if (waiter.waits.size() == 3) std::filesystem::remove_all(server->PathOf("vimo.lock"));
    };
    const Close close(*server, folder.path(), waiter, {}, SkewedClock(skew));
    EXPECT_TRUE(LessonOnServer(*server));
    EXPECT_EQ(waiter.waits.size(), 3u);
  }
}

TEST_P(LockTest, AHolderTouchesItsLockSoASlowMergeIsNotBrokenUnderIt) {
  StartServer();
  server->WriteText("stor.txt", BrainText(20000));
  const ServerSettings settings = SettingsFor(*server);
  CFtp holderFtp, otherFtp;
  for (CFtp* ftp : {&holderFtp, &otherFtp}) {
    ftp->Port(settings.port);
    ftp->SetTls(settings.tls);
    ASSERT_TRUE(ftp->Connect(settings.host, settings.user, settings.password, ""));
  }
  std::int64_t now = 1'000'000;
  ServerLock holder(holderFtp, waiter, LockTiming{}, [&] { return now; });
  ASSERT_TRUE(holder.Acquire());
  // While its session is busy with a transfer, the holder touches the lock through a second one.
  struct TouchingListener final : CFtpListener {
    void ErrorMsg(const std::string&) override {}
    void StatusMsg(const std::string&) override {}
    void TransferProgress(int32_t, double, double) override { lock->RefreshIfDue(true); }
    void TransferCompleted() override {}
    ServerLock* lock = nullptr;
  } listener;
  listener.lock = &holder;
  holderFtp.SetListener(&listener);
  for (const bool duringTransfer : {false, true}) {
    SCOPED_TRACE(duringTransfer ? "during a transfer" : "between transfers");
    // The merge has run for ten minutes; its last touch is due.
    server->SetLastWriteTime("vimo.lock", std::chrono::system_clock::now() - 10min);
    now += LockTiming{}.refreshSeconds;
    if (duringTransfer) {
      ASSERT_TRUE(holderFtp.GetFile("/stor.txt", folder / "stor.txt", false));
    } else {
      holder.RefreshIfDue();
    }
    LockTiming once;
    once.waitLimitMs = 0;
    ServerLock other(otherFtp, waiter, once);
    EXPECT_FALSE(other.Acquire());
    EXPECT_TRUE(holder.StillHeld());
  }
  holderFtp.SetListener(nullptr);
}

TEST_P(LockTest, ALoginFolderOfFourteenThousandLongNamesStopsNoClose) {
  StartServer();
  const std::string longName(240, 'n');
  std::vector<std::string> names;
  for (int i = 0; i < 14000; ++i) names.push_back(longName + std::to_string(i));
  server->WriteFiles(names, "");
  TeachPending(*server, folder.path());
  PlaceLock(10min);
  const Close close(*server, folder.path(), waiter);
  EXPECT_TRUE(close.dialogs.shown().empty()) << ::testing::PrintToString(close.uploadWindow.allLines);
  EXPECT_TRUE(LessonOnServer(*server));
}

INSTANTIATE_TEST_SUITE_P(Servers, SharedBrainTest, ::testing::ValuesIn(kTestServerKinds), TestServerKindName);
INSTANTIATE_TEST_SUITE_P(Servers, LockTest, ::testing::ValuesIn(kTestServerKinds), TestServerKindName);

// Faults only our own server can stage.
class FaultTest : public ::testing::Test {
 protected:
  void StartServer(std::vector<std::string> switches) {
    server = std::make_unique<FtpTestServer>(std::move(switches));
    SeedServer(*server);
  }
  std::unique_ptr<FtpTestServer> server;
  TempFolder folder{"vimo-fault"};
};

TEST_F(FaultTest, ADownloadOfTheBrainThatBreaksOffEndsTheStartAndChangesNothing) {
  StartServer({"--drop-after-bytes", "5000", "--drop-name", "brain.txt"});
  server->WriteText("brain.txt", kBrain + "\r\n*\r\nnyast\r\nlektion\r\n");
  Start start(*server, folder.path());

  EXPECT_EQ(start.sequence.outcome(), StartupSequence::Outcome::Ended);
  EXPECT_EQ(start.dialogs.CountTitled(W("Vimo - Fel!")), 1);
  EXPECT_FALSE(start.view.restoreShown);
  EXPECT_FALSE(FileExists(folder / "brain.txt"));
  EXPECT_EQ(server->ReadText("brain.txt"), kBrain + "\r\n*\r\nnyast\r\nlektion\r\n");
  EXPECT_EQ(server->ReadText("brain2.txt"), kBrain);
  EXPECT_EQ(server->ReadText("brain_manuellbackup.txt"), kBrain);
}

TEST_F(FaultTest, ServersThatRefuseToRenameOntoANameStillGetTheLessonAndTheBackups) {
  StartServer({"--no-rename-over"});
  server->WriteText("brain2.txt", BrainText(1450));
  Start start(*server, folder.path());
  ASSERT_EQ(start.sequence.outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_EQ(server->ReadText("brain2.txt"), kBrain);
  EXPECT_EQ(server->ReadText("brain_manuellbackup.txt"), kBrain);

  TeachPending(*server, folder.path());
  RecordingWaiter waiter;
  const Close close(*server, folder.path(), waiter);
  EXPECT_TRUE(close.dialogs.shown().empty());
  EXPECT_TRUE(LessonOnServer(*server));
}

TEST_F(FaultTest, StartUpFaultsEndInTheChatOrInTheErrorNeverInAWindowThatWaits) {
  struct Case {
    const char* what;
    std::vector<std::string> switches;
    StartupSequence::Outcome outcome;
  };
  const Case cases[] = {
      {"a full disk", {"--disk-full-after-bytes", "1000"}, StartupSequence::Outcome::HandedOver},
      {"the backup's upload refused",
       {"--fail-name", "brain2.txt.upload-*"},
       StartupSequence::Outcome::HandedOver},
      {"the version record refused", {"--fail-name", "version.txt"}, StartupSequence::Outcome::HandedOver},
      {"the flag messages refused", {"--fail-name", "medd.txt"}, StartupSequence::Outcome::HandedOver},
      {"the restore breaking off",
       {"--drop-after-bytes", "3000", "--drop-name", "brain2.txt"},
       StartupSequence::Outcome::Ended},
  };
  for (const Case& fault : cases) {
    SCOPED_TRACE(fault.what);
    StartServer(fault.switches);
    if (fault.outcome == StartupSequence::Outcome::Ended)
      std::filesystem::remove(server->PathOf("brain.txt"));
    server->WriteText("brain2.txt", BrainText(1450));
    server->WriteText("brain_manuellbackup.txt", BrainText(1400));
    TempFolder program{"vimo-fault-start"};
    Start start(*server, program.path());

    EXPECT_EQ(start.sequence.outcome(), fault.outcome);
    if (fault.outcome == StartupSequence::Outcome::Ended) {
      EXPECT_EQ(start.dialogs.CountTitled(W("Vimo - Fel!")), 1);
    } else {
      // What the start could do without is printed, not asked about.
      EXPECT_TRUE(start.dialogs.shown().empty());
    }
    // Each backup is whole: the old one or the new one.
    for (const char* backup : {"brain2.txt", "brain_manuellbackup.txt"}) {
      const std::string text = server->ReadText(backup);
      EXPECT_TRUE(text == kBrain || text == BrainText(1450) || text == BrainText(1400)) << backup;
    }
  }
}

TEST_F(FaultTest, ADamagedOrMissingBrainIsRepairedOnTheServerFromTheNewestWholeCopy) {
  std::string padded;
  for (int star = 0; star < 1500; ++star) padded += "*\r\n";
  while (padded.size() < BrainText(1700).size()) padded += "skräp skräp skräp skräp\r\n";
  struct Case {
    const char* what;
    std::string brain;  // empty: none on the server
    std::map<std::string, std::string> others;
    std::string restored;
  };
  const std::string newestMerge = BrainText(1750) + "\r\n*\r\nny\r\nlektion\r\n";
  const Case cases[] = {
      {"far smaller than its backup", kBrain, {{"brain2.txt", BrainText(1700)}}, BrainText(1700)},
      {"stars padded with junk to the backup's size",
       padded,
       {{"brain2.txt", BrainText(1700)}},
       BrainText(1700)},
      {"shrunk a little at every start",
       BrainText(1750),
       {{"brain2.txt", BrainText(1850)}, {GenerationDaysAgo(2, 2000), BrainText(2000)}},
       BrainText(1850)},
      {"missing, with a failed close's newest merge beside it",
       "",
       {{"brain.txt.upload-0123456789abcdef", newestMerge}},
       newestMerge},
  };
  for (const Case& damage : cases) {
    SCOPED_TRACE(damage.what);
    StartServer({});
    if (damage.brain.empty()) {
      std::filesystem::remove(server->PathOf("brain.txt"));
    } else {
      server->WriteText("brain.txt", damage.brain);
    }
    for (const auto& [name, text] : damage.others) {
      server->WriteText(name, text);
      if (ParseGenerationName(name)) DateAsNamed(*server, name);
    }
    TempFolder program{"vimo-repair"};
    Start start(*server, program.path());

    ASSERT_EQ(start.sequence.outcome(), StartupSequence::Outcome::HandedOver);
    EXPECT_TRUE(start.view.restoreShown);
    EXPECT_EQ(ReadBytes(program / "brain.txt"), damage.restored);
    EXPECT_EQ(server->ReadText("brain.txt"), damage.restored);
    // The backups and the history are as they were.
    EXPECT_EQ(server->ReadText("brain_manuellbackup.txt"), kBrain);
    for (const auto& [name, text] : damage.others) {
      if (name.find(".upload-") == std::string::npos) {
        EXPECT_EQ(server->ReadText(name), text) << name;
      }
    }
  }
}

TEST_F(FaultTest, AnUploadRemovedBeforeItsRenameLeavesTheOldBrainInPlace) {
  // Another copy's clean-up took the temporary; this server will not rename onto a name either.
  StartServer({"--remove-after-stor", "brain.txt.upload-*", "--no-rename-over"});
  TeachPending(*server, folder.path());
  RecordingWaiter waiter;
  const Close close(*server, folder.path(), waiter,
                    [](ScriptedDialogs& dialogs) { dialogs.AnswerNext(DialogAnswer::Yes); });
  EXPECT_TRUE(close.stayedOpen);
  EXPECT_EQ(server->ReadText("brain.txt"), kBrain);
  EXPECT_EQ(LessonJournal(folder.path() / "Data/lessons.vimo").Read().size(), 1u);
}

TEST_F(FaultTest, AServerThatListsWithoutYearsStillAgesLocksButNamesNoDay) {
  StartServer({"--no-mlsd"});
  TeachPending(*server, folder.path());
  PlaceLock(*server, 10min);
  RecordingWaiter waiter;
  const Close close(*server, folder.path(), waiter);
  EXPECT_TRUE(LessonOnServer(*server));
  EXPECT_TRUE(waiter.waits.empty());
  // Without the server's year no generation is written: the day in its name would be a guess.
  Start start(*server, folder / "start");
  EXPECT_EQ(start.sequence.outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_FALSE(server->Exists(GenerationDaysAgo(0, 1501)));
}

TEST_F(FaultTest, LockAgesHoldWhateverZoneTheServerListsIn) {
  // East of UTC, as a Swedish host: a dead lock must not look hours young. West: a live one must
  // not look stale.
  for (const char* zone : {"XXX-3", "XXX+5"}) {
    SCOPED_TRACE(zone);
    StartServer({"--list-zone", zone});
    {
      TeachPending(*server, folder.path());
      PlaceLock(*server, 10min);
      RecordingWaiter waiter;
      const Close close(*server, folder.path(), waiter);
      EXPECT_TRUE(LessonOnServer(*server));
      EXPECT_TRUE(waiter.waits.empty());
    }
    {
      TeachPending(*server, folder.path());
      PlaceLock(*server, 0min);
      RecordingWaiter waiter;
      waiter.hook = [&](int) {
        if (waiter.waits.size() == 3) std::filesystem::remove_all(server->PathOf("vimo.lock"));
      };
      const Close close(*server, folder.path(), waiter);
      EXPECT_TRUE(LessonOnServer(*server));
      EXPECT_EQ(waiter.waits.size(), 3u);
    }
  }
}

}  // namespace
