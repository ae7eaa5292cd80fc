// The start-up sequence end to end against the real FTP server script: a program folder of its own,
// scripted dialog answers, and waits that are recorded instead of slept.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "common/TextFile.h"
#include "common/Windows1252.h"
#include "ftp/InetCodes.h"
#include "sync/ServerLayout.h"
#include "sync/StartupSequence.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/PureFtpTestServer.h"
#include "tests/support/SyncTestFiles.h"
#include "tests/support/TestServerSettings.h"

namespace {

// The default computer name given to each sequence; a first start is expected to append it to the
// server's user list as its own CR LF line.
const std::string kComputer = "testdator";

// The dialog body expected whenever the start cannot reach the server; it is wrapped in W like
// every other expected text, so it compares byte for byte with what the sequence shows.
std::string NoInternetText() {
  return W(
      "Vimo kan inte nå internet. Detta är ett måste då Vimo måste ladda ner sin hjärna m.m.\n\n"
      "Se till att du är uppkopplad, och att Vimo inte är blockerat av brandväggen. Starta sedan om "
      "Vimo.");
}

// Every Run in one test shares the same program folder, so files left by an earlier start stay for
// the next one; for example, the Data/system.vimo marker written by a first start makes the next
// start register nothing.
class StartupTest : public ::testing::Test {
 protected:
  // Keeps what the window would show, and the order of the calls that matter.
  struct View final : StartupView {
    // Tests read this after both a hand-over and an error end, to check that the start never
    // leaves its timer running.
    void StopTimer() override { timerStopped = true; }
    void MoveCar(int leftTwips) override { carPositions.push_back(leftTwips); }
    void Check(StartupCheck box) override { checked.push_back(box); }
    // visibleNotices keeps only the latest state, while everShown stays true once set, so a test
    // can tell a notice that was shown and hidden again (the restore labels) from one that never
    // appeared.
    void ShowNotice(StartupNotice notice, bool visible) override {
      visibleNotices[static_cast<int>(notice)] = visible;
      if (visible) everShown[static_cast<int>(notice)] = true;
    }
    void SetUserCountText(const std::string& text) override { userCountText = text; }
    void PrintLine(const std::string& text) override { lines.push_back(text); }
    void HandOver() override { ++handOvers; }
    void EndProgram() override { ++ends; }

    bool Visible(StartupNotice notice) const { return visibleNotices[static_cast<int>(notice)]; }
    bool EverShown(StartupNotice notice) const { return everShown[static_cast<int>(notice)]; }
    // rfind with position 0 only matches at the start of the line, so this counts lines that begin
    // with "Error: ", not lines that merely contain it.
    int ErrorLines() const {
      return static_cast<int>(std::count_if(
          lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Error: ", 0) == 0; }));
    }

    bool timerStopped = false;
    std::vector<int> carPositions;
    std::vector<StartupCheck> checked;
    // Both arrays are indexed by the StartupNotice value cast to int, so every notice value must
    // be below 5.
    bool visibleNotices[5] = {};
    bool everShown[5] = {};
    // Left empty when SetUserCountText is never called; tests use this to tell "nothing
    // registered" apart from any count text, including "0 användare".
    std::optional<std::string> userCountText;
    std::vector<std::string> lines;
    int handOvers = 0;
    int ends = 0;
  };

  // Replaces any earlier server, which also closes it; the switches go to the server script, e.g.
  // --drop-after-bytes to cut a download, --fail-name to fail one file, or --tls-cert to serve
  // with a certificate.
  void StartServer(std::vector<std::string> switches = {}) {
    server_ = std::make_unique<FtpTestServer>(std::move(switches));
  }

  // A healthy server: the probe page, a whole brain, an older backup, version 9 without a holiday,
  // both flag messages and two registered computers.
  void SeedServer(int brainRecords = 1500) {
    // The backups are given different sizes (1600 and 1800 records) so a test can tell from the
    // text which copy a restore used; a brain below 1500 records is treated as damaged by the
    // sequence.
    SeedAccount(*server_, {.brain = BrainText(brainRecords),
                           .backup = BrainText(1600),
                           .manualBackup = BrainText(1800),
                           .flagMessages = "Hej| alla\r\nAdmin talar\r\n",
                           .users = "alfa\r\nbeta\r\n"});
  }

  // A new window's sequence on the program folder, not started yet.
  StartupSequence& Create(const std::string& computer = kComputer) {
    // Resets the view and the recorded waits so that assertions see only this start; the dialog
    // script and the desktop recorder are not reset, so dialog counts add up across starts within
    // one test.
    view_ = View{};
    dialogsBefore_ = dialogs_.shown().size();
    waiter_.waits.clear();
    // The sequence takes its server settings from the current server_, so StartServer must come
    // first; a test that calls StartServer again needs a new Run to reach the new server.
    sequence_ =
        std::make_unique<StartupSequence>(view_, values_, StartupServices{dialogs_, waiter_, pump_, desktop_},
                                          SettingsFor(*server_), program_.path(), computer);
    return *sequence_;
  }

  // The same, started by the timer's first tick.
  StartupSequence& Run(const std::string& computer = kComputer) {
    // Tests read the outcome right after this returns, so with the recording waiter and pump the
    // whole start, up to the hand-over or the end, runs inside Start.
    Create(computer).Start();
    return *sequence_;
  }

  // Both helpers resolve names inside the program folder, the place the sequence downloads to.
  bool LocalExists(std::string_view name) const { return FileExists(program_ / name); }
  std::string Local(std::string_view name) const { return ReadBytes(program_ / name); }

  // Created once for each test and shared by every Run in it; it is not cleared between starts.
  TempFolder program_{"vimo-startup"};
  std::unique_ptr<FtpTestServer> server_;
  View view_;
  ProgramValues values_;
  ScriptedDialogs dialogs_;
  RecordingWaiter waiter_;
  RecordingPump pump_;
  RecordingDesktop desktop_;
  std::unique_ptr<StartupSequence> sequence_;
  std::size_t dialogsBefore_ = 0;
};

TEST_F(StartupTest, FirstStartRefreshesBackupsCountsTheComputerAndHandsOver) {
  StartServer();
  SeedServer();
  auto& sequence = Run();

  // HandedOver together with exactly one HandOver call is what a successful start looks like.
  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_EQ(view_.handOvers, 1);
  EXPECT_TRUE(view_.timerStopped);
  EXPECT_TRUE(dialogs_.shown().empty());

  // Both backups equal the brain as downloaded at this start; the shared brain is untouched.
  EXPECT_EQ(server_->ReadText("brain2.txt"), BrainText(1500));
  EXPECT_EQ(server_->ReadText("brain_manuellbackup.txt"), BrainText(1500));
  EXPECT_EQ(server_->ReadText("brain.txt"), BrainText(1500));
  EXPECT_EQ(Local("brain.txt"), BrainText(1500));

  // Counted before its own name is added, then registered.
  EXPECT_EQ(view_.userCountText, W("Vimo har nu 2 användare!"));
  EXPECT_EQ(server_->ReadText("användare.txt"), "alfa\r\nbeta\r\ntestdator\r\n");
  EXPECT_EQ(Local("Data/system.vimo"), "kollad\r\n");
  EXPECT_FALSE(LocalExists("användare.txt"));
  EXPECT_FALSE(LocalExists("temp_användare.txt"));

  // The flag messages and the version record stay for the main window and the shutdown.
  EXPECT_EQ(Local("medd.txt"), "Hej| alla\r\nAdmin talar\r\n");
  EXPECT_EQ(Local("version.txt"), "9,Inget nytt,0,0\r\n");
  EXPECT_FALSE(values_.HolidayToday);
  EXPECT_FLOAT_EQ(values_.HolidayAnimationInterval, 0.0f);

  // Waits identify the steps that ran: a registering first start records 1000 then 4000, a start
  // that uploads no list records only 1000, and a restore adds 1600 in front.
  EXPECT_EQ(waiter_.waits, (std::vector<int>{1000, 4000}));
  EXPECT_EQ(view_.checked, (std::vector<StartupCheck>{StartupCheck::Steg1_chk, StartupCheck::Steg1_Del2_chk,
                                                      StartupCheck::Steg2_chk, StartupCheck::Steg3_chk}));
  // The steps' stations in order; progress notifications move the car 50 twips in between.
  const std::vector<int> stations{1000, 2000, 3000, 3400, 3800};
  auto next = view_.carPositions.begin();
  for (int station : stations) {
    next = std::find(next, view_.carPositions.end(), station);
    ASSERT_NE(next, view_.carPositions.end()) << "the car never stopped at " << station;
  }
  // CarLeft reports the car's last station, 3800, once every step has been checked.
  EXPECT_EQ(sequence.CarLeft(), 3800);

  // The list went up before the hand-over, which hides the notice of it.
  EXPECT_FALSE(view_.Visible(StartupNotice::Inet_information));
  EXPECT_TRUE(view_.Visible(StartupNotice::Användarnummer_info));
  EXPECT_FALSE(view_.EverShown(StartupNotice::Hjärnaförstörd_lbl1));
  EXPECT_FALSE(view_.EverShown(StartupNotice::Speciellbild_info));
  // At least one pump call shows that the sequence let the message loop run during the transfers.
  EXPECT_GT(pump_.calls, 0);
}

TEST_F(StartupTest, AFreshServerWithoutAManualBackupStartsWithoutAnError) {
  StartServer();
  SeedServer();
  // With no manual backup on the server, the start still writes one from the downloaded brain and
  // prints no error line.
  std::filesystem::remove(server_->PathOf("brain_manuellbackup.txt"));
  auto& sequence = Run();
  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_TRUE(dialogs_.shown().empty());
  EXPECT_EQ(view_.ErrorLines(), 0);
  EXPECT_EQ(server_->ReadText("brain_manuellbackup.txt"), BrainText(1500));
}

TEST_F(StartupTest, TransferProgressDrivesTheCarOnFromItsStart) {
  StartServer();
  // 20000 records make the brain download long enough to report progress before the first check.
  SeedServer(20000);
  Run();
  ASSERT_FALSE(view_.carPositions.empty());
  // The big brain's download reports progress before the check moves the car to 1000.
  EXPECT_EQ(view_.carPositions.front(), 170);
  for (std::size_t i = 1; i < view_.carPositions.size() && view_.carPositions[i] != 1000; ++i) {
    EXPECT_EQ(view_.carPositions[i], view_.carPositions[i - 1] + 50);
  }
}

TEST_F(StartupTest, LaterStartsRegisterNothing) {
  StartServer();
  SeedServer();
  // Brains are written well before the starts that copy them into the backups.
  server_->SetLastWriteTime("brain.txt", std::chrono::system_clock::now() - std::chrono::minutes(5));
  Run();
  ASSERT_EQ(server_->ReadText("användare.txt"), "alfa\r\nbeta\r\ntestdator\r\n");

  // Each backup's file on the server's disk: a backup sent again is a new file renamed over it.
  const auto backupFiles = [this] {
    return std::pair{server_->FileIdentity("brain2.txt"), server_->FileIdentity("brain_manuellbackup.txt")};
  };
  const auto afterFirst = backupFiles();
  auto& second = Run();
  EXPECT_EQ(second.outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_EQ(server_->ReadText("användare.txt"), "alfa\r\nbeta\r\ntestdator\r\n");
  // Only the 1000 wait is recorded, and no 4000, because the second start uploads no user list.
  EXPECT_EQ(waiter_.waits, (std::vector<int>{1000}));
  EXPECT_FALSE(view_.userCountText.has_value());
  EXPECT_FALSE(view_.EverShown(StartupNotice::Inet_information));
  EXPECT_FALSE(LocalExists("användare.txt"));
  EXPECT_EQ(backupFiles(), afterFirst) << "the backups already held the brain";

  // Another copy's lesson since: the backups take the new brain.
  server_->WriteText("brain.txt", BrainText(1501));
  // Setting the brain two seconds into the future makes it newer than the backups, so this start
  // replaces both of them.
  server_->SetLastWriteTime("brain.txt", std::chrono::system_clock::now() + std::chrono::seconds(2));
  Run();
  EXPECT_NE(backupFiles().first, afterFirst.first);
  EXPECT_EQ(server_->ReadText("brain2.txt"), BrainText(1501));
  EXPECT_EQ(server_->ReadText("brain_manuellbackup.txt"), BrainText(1501));
}

// The computer's name is already in the middle of the list, so the list is neither counted nor
// uploaded, yet the local marker is still written so later starts also skip registration.
TEST_F(StartupTest, FirstRunOfAComputerAlreadyListedUploadsNothing) {
  StartServer();
  SeedServer();
  server_->WriteText("användare.txt", "alfa\r\ntestdator\r\nbeta\r\n");
  auto& sequence = Run();

  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_FALSE(view_.userCountText.has_value());
  EXPECT_EQ(waiter_.waits, (std::vector<int>{1000}));
  EXPECT_EQ(server_->ReadText("användare.txt"), "alfa\r\ntestdator\r\nbeta\r\n");
  EXPECT_EQ(Local("Data/system.vimo"), "kollad\r\n");
  EXPECT_FALSE(LocalExists("användare.txt"));
  EXPECT_FALSE(view_.Visible(StartupNotice::Inet_information));
}

TEST_F(StartupTest, UserListEdgeCases) {
  StartServer();
  SeedServer();
  {
    SCOPED_TRACE("a name that differs only in letter case is a new computer");
    // The match is case-sensitive, so "Testdator" does not count as this computer; the count of 1
    // is taken before the name is appended.
    server_->WriteText("användare.txt", "Testdator\r\n");
    Run();
    EXPECT_EQ(view_.userCountText, W("Vimo har nu 1 användare!"));
    EXPECT_EQ(server_->ReadText("användare.txt"), "Testdator\r\ntestdator\r\n");
  }
  {
    SCOPED_TRACE("a list without its final line break counts one fewer and keeps its names apart");
    // Removing the marker makes the next Run a first start again in the same program folder.
    RemoveFile(program_ / "Data/system.vimo");
    // The count of 1 shows that the lone LF reached the sequence as a line break, while the
    // unterminated "beta" was not counted; the upload still puts gamma on a line of its own.
    server_->WriteFile("användare.txt", "alfa\nbeta");
    Run("gamma");
    EXPECT_EQ(view_.userCountText, W("Vimo har nu 1 användare!"));
    EXPECT_EQ(server_->ReadText("användare.txt"), "alfa\r\nbeta\r\ngamma\r\n");
  }
  {
    SCOPED_TRACE("an empty list: the first user");
    RemoveFile(program_ / "Data/system.vimo");
    // An empty list counts 0 users, and the new name becomes its only line.
    server_->WriteFile("användare.txt", "");
    Run("delta");
    EXPECT_EQ(view_.userCountText, W("Vimo har nu 0 användare!"));
    EXPECT_EQ(server_->ReadText("användare.txt"), "delta\r\n");
  }
}

TEST_F(StartupTest, AUserListThatDoesNotArriveWholeIsNeverSentBack) {
  std::string names;
  // 400 names give a list far longer than the 700 bytes after which the server drops the transfer,
  // so the download is always cut partway through.
  for (int i = 0; i < 400; ++i) names += "dator" + std::to_string(i) + "\r\n";
  StartServer({"--drop-after-bytes", "700", "--drop-name", "användare.txt"});
  SeedServer();
  server_->WriteText("användare.txt", names);
  // A list left over from an interrupted run must not stand in for the download either.
  WriteBytes(program_ / "användare.txt", "gammal\r\n");
  Run();

  EXPECT_EQ(server_->ReadText("användare.txt"), names);
  EXPECT_FALSE(view_.userCountText.has_value());
  EXPECT_FALSE(LocalExists("användare.txt"));
  EXPECT_FALSE(LocalExists("temp_användare.txt"));
  // No 4000 wait means the upload step was never reached.
  EXPECT_EQ(waiter_.CountOf(4000), 0);
  // The dropped download still completed, so the main window opens; its error came after that.
  EXPECT_EQ(sequence_->outcome(), StartupSequence::Outcome::HandedOver);
}

TEST_F(StartupTest, MissingSharedBrainIsRestoredOnTheServerWithoutTouchingTheBackups) {
  StartServer();
  SeedServer();
  // With no shared brain on the server, the start restores brain2 (1600 records), writes it back
  // as brain.txt, and leaves the manual backup (1800) as it was.
  std::filesystem::remove(server_->PathOf("brain.txt"));
  auto& sequence = Run();

  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_EQ(Local("brain.txt"), BrainText(1600));
  EXPECT_EQ(server_->ReadText("brain2.txt"), BrainText(1600));
  EXPECT_EQ(server_->ReadText("brain_manuellbackup.txt"), BrainText(1800));
  EXPECT_EQ(server_->ReadText("brain.txt"), BrainText(1600));
  // The restore's 1600 wait comes first, followed by the 1000 and 4000 waits of a registering
  // first start.
  EXPECT_EQ(waiter_.waits, (std::vector<int>{1600, 1000, 4000}));
  EXPECT_TRUE(view_.EverShown(StartupNotice::Hjärnaförstörd_lbl1));
  EXPECT_TRUE(view_.EverShown(StartupNotice::Hjärnaförstörd_lbl2));
  EXPECT_FALSE(view_.Visible(StartupNotice::Hjärnaförstörd_lbl1));
  EXPECT_FALSE(view_.Visible(StartupNotice::Hjärnaförstörd_lbl2));
  EXPECT_TRUE(dialogs_.shown().empty());
}

// A brain of 1499 records triggers a restore from brain2; a brain of exactly 1500 does not.
TEST_F(StartupTest, TheSizeCheckDrawsTheLineAt1500Records) {
  StartServer();
  SeedServer(1499);
  Run();
  EXPECT_EQ(view_.handOvers, 1);
  EXPECT_EQ(waiter_.CountOf(1600), 1);
  EXPECT_EQ(Local("brain.txt"), BrainText(1600));
  // The small brain never reaches the backups.
  EXPECT_EQ(server_->ReadText("brain2.txt"), BrainText(1600));
  EXPECT_EQ(server_->ReadText("brain_manuellbackup.txt"), BrainText(1800));
  // The restored brain replaces the damaged one on the server too.
  EXPECT_EQ(server_->ReadText("brain.txt"), BrainText(1600));

  // The second Run finds the marker from the first, so it uploads no list, but it does refresh
  // brain2 from the 1500-record brain.
  server_->WriteText("brain.txt", BrainText(1500));
  Run();
  EXPECT_EQ(view_.handOvers, 1);
  EXPECT_EQ(waiter_.CountOf(1600), 0);
  EXPECT_EQ(server_->ReadText("brain2.txt"), BrainText(1500));
}

// Both backups are below 1500 records, so the restored brain is still too small; the scripted Yes
// answer opens the error-report address.
TEST_F(StartupTest, ARestoredCopyThatIsTooSmallEndsTheProgram) {
  StartServer();
  SeedServer(10);
  server_->WriteText("brain2.txt", BrainText(1499));
  server_->WriteText("brain_manuellbackup.txt", BrainText(1499));
  dialogs_.AnswerNext(DialogAnswer::Yes);
  auto& sequence = Run();

  ASSERT_EQ(dialogs_.shown().size(), 1u);
  const auto& dialog = dialogs_.shown()[0];
  EXPECT_EQ(dialog.title, W("Återställningen misslyckades!"));
  EXPECT_EQ(dialog.buttons, DialogButtons::YesNo);
  EXPECT_EQ(dialog.text,
            W("OMFG! Återställningen av hjärnan misslyckades. Men bara lugn, som tur är görs det regelbundna "
              "backuper av Vimos hjärna.\n\nVar vänlig och gå in på '") +
                ErrorReportAddress() +
                W("' så får vi en felrapport.\nVill du göra detta nu? (Din webbläsare öppnas automatiskt. "
                  "*snälla*)"));
  EXPECT_EQ(desktop_.openedUrls, (std::vector<std::string>{ErrorReportAddress()}));
  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::Ended);
  EXPECT_EQ(view_.ends, 1);
  EXPECT_EQ(view_.handOvers, 0);
  // Nothing after the end: no version record, no flag messages, the backups as they were.
  EXPECT_FALSE(LocalExists("version.txt"));
  EXPECT_FALSE(LocalExists("medd.txt"));
  EXPECT_EQ(server_->ReadText("brain2.txt"), BrainText(1499));
  EXPECT_EQ(server_->ReadText("brain_manuellbackup.txt"), BrainText(1499));
  // Only the restore's 1600 wait appears, because the sequence ended before the steps that wait
  // 1000 and 4000.
  EXPECT_EQ(waiter_.waits, (std::vector<int>{1600}));

  // A failure told after the end is not shown.
  sequence.ReportFailure({inet::kErrorTimeout, "!Late error"});
  EXPECT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_TRUE(view_.lines.empty() || view_.lines.back() != "Error: !Late error");
}

// With nothing to restore from, the program ends whatever the answer; No only means that no
// address is opened.
TEST_F(StartupTest, NoBackupToRestoreFromEndsTheProgramEvenOnNo) {
  StartServer();
  SeedServer();
  std::filesystem::remove(server_->PathOf("brain.txt"));
  std::filesystem::remove(server_->PathOf("brain2.txt"));
  std::filesystem::remove(server_->PathOf("brain_manuellbackup.txt"));
  dialogs_.AnswerNext(DialogAnswer::No);
  auto& sequence = Run();

  EXPECT_EQ(dialogs_.CountTitled(W("Återställningen misslyckades!")), 1);
  EXPECT_TRUE(desktop_.openedUrls.empty());
  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::Ended);
  EXPECT_EQ(view_.ends, 1);
  EXPECT_FALSE(LocalExists("version.txt"));
}

TEST_F(StartupTest, WithoutTheProbePageNothingIsDownloadedAndTheStartEndsInTheError) {
  StartServer();
  SeedServer();
  // Removing the probe page makes the start fail at its first step, before any download.
  std::filesystem::remove(server_->PathOf("index.html"));
  dialogs_.AnswerAllWithDefault();
  auto& sequence = Run();

  // Waiting would not bring the page; the user is told and the window does not stay forever.
  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::Ended);
  EXPECT_EQ(view_.ends, 1);
  EXPECT_TRUE(view_.timerStopped);
  EXPECT_FALSE(LocalExists("brain.txt"));
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text, NoInternetText());
  EXPECT_EQ(view_.handOvers, 0);
  // No step is checked, because the start ended before the first one.
  EXPECT_TRUE(view_.checked.empty());
  EXPECT_EQ(server_->ReadText("brain2.txt"), BrainText(1600));
  // Later ticks of the timer do not start it again.
  sequence.Start();
  EXPECT_FALSE(LocalExists("brain.txt"));
}

TEST_F(StartupTest, ServerDownShowsTheNoInternetDialogOnEveryOtherError) {
  StartServer();
  server_->Stop();
  dialogs_.AnswerAllWithDefault();
  auto& sequence = Run();

  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::Ended);
  EXPECT_EQ(view_.handOvers, 0);
  const int errors = view_.ErrorLines();
  ASSERT_GE(errors, 1);
  // Dialogs come on the first error and then on every second one: 1 error gives 1 dialog, 2 give
  // 1, and 3 give 2, which is (errors + 1) / 2.
  ASSERT_EQ(dialogs_.shown().size(), static_cast<std::size_t>((errors + 1) / 2));
  EXPECT_EQ(dialogs_.shown()[0].title, "Vimo - Fel!");
  EXPECT_EQ(dialogs_.shown()[0].text, NoInternetText());
  EXPECT_EQ(dialogs_.shown()[0].buttons, DialogButtons::Ok);
  EXPECT_FALSE(LocalExists("brain.txt"));
}

TEST_F(StartupTest, ACertificateThatCannotBeVerifiedIsNamedInsteadOfTheInternet) {
  TempFolder certificates{"vimo-startup-certificate"};
  const TestCertificate certificate = MakeTestCertificate(certificates.path());
  StartServer({"--tls-cert", certificate.combined.string()});
  SeedServer();
  dialogs_.AnswerAllWithDefault();
  auto& sequence = Run();  // the system's authorities do not know the test certificate

  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::Ended);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].title, "Vimo - Fel!");
  // The dialog names the certificate check and does not contain "internet", so the user is not
  // sent looking for a connection problem.
  EXPECT_NE(dialogs_.shown()[0].text.find(W("kontrollera serverns certifikat")), std::string::npos);
  EXPECT_EQ(dialogs_.shown()[0].text.find(W("internet")), std::string::npos);
  EXPECT_NE(std::find(view_.lines.begin(), view_.lines.end(),
                      "Error: !The server's certificate could not be verified"),
            view_.lines.end());
}

TEST_F(StartupTest, ErrorReportsAlternateAndTwoUnknownErrorsAreIgnored) {
  StartServer();
  // Not started, so the failures below go straight to ReportFailure with no server traffic.
  Create();  // not started: the reports below come straight to the handler
  ASSERT_TRUE(dialogs_.shown().empty());
  view_.lines.clear();
  dialogs_.AnswerAllWithDefault();

  // 99999 is treated as an unknown code; the first two unknown reports are ignored completely, and
  // the third one is printed.
  const FtpOutcome unknown{99999, inet::ErrorTextForCode(99999)};
  const FtpOutcome timeout{inet::kErrorTimeout, inet::ErrorTextForCode(inet::kErrorTimeout)};
  sequence_->ReportFailure(unknown);
  sequence_->ReportFailure(unknown);
  EXPECT_TRUE(view_.lines.empty());
  EXPECT_TRUE(dialogs_.shown().empty());

  std::vector<std::size_t> dialogsAfter;
  for (int i = 0; i < 5; ++i) {
    sequence_->ReportFailure(i == 0 ? unknown : timeout);
    dialogsAfter.push_back(dialogs_.shown().size());
  }
  // From the third unknown report on, dialogs alternate: the report after each dialog only prints
  // its line, giving sizes 1, 1, 2, 2, 3 across five reports.
  EXPECT_EQ(dialogsAfter, (std::vector<std::size_t>{1, 1, 2, 2, 3}));
  ASSERT_EQ(view_.lines.size(), 5u);
  EXPECT_EQ(view_.lines[0], "Error: !Unknown error: Error details not available");
  EXPECT_EQ(view_.lines[1], "Error: !Request timed out");
  EXPECT_TRUE(values_.StartErrorShown);
}

TEST_F(StartupTest, ANewerVersionStartsTheUpdaterAndEnds) {
  StartServer();
  SeedServer();
  // Versions 10 and 9.5 both count as newer while 9 does not, so the installed version is at least
  // 9 and below 9.5; the holiday fields of the second record are ignored on the update path.
  for (const std::string record : {"10,Nytt|bättre,0,0\r\n", "9.5,Lite nytt,1,100\r\n"}) {
    SCOPED_TRACE(record);
    server_->WriteText("version.txt", W(record));
    desktop_.startedPrograms.clear();
    auto& sequence = Run();

    EXPECT_EQ(desktop_.startedPrograms,
              (std::vector<std::filesystem::path>{program_.path() / kUpdaterProgramFile}));
    EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::Ended);
    EXPECT_EQ(view_.ends, 1);
    EXPECT_EQ(view_.handOvers, 0);
    EXPECT_FALSE(LocalExists("brain.txt"));
    // The record is kept locally byte for byte, even though the start ended before the brain step.
    EXPECT_EQ(Local("version.txt"), W(record));
    EXPECT_FALSE(LocalExists("medd.txt"));
    EXPECT_FALSE(LocalExists("Data/vimo_special.gif"));
    EXPECT_FALSE(values_.HolidayToday);
    // No waits at all: the update path ends before any step that waits.
    EXPECT_TRUE(waiter_.waits.empty());
  }
}

TEST_F(StartupTest, AnUpdaterThatCannotStartLeavesTheInstalledVersionRunning) {
  StartServer();
  SeedServer();
  server_->WriteText("version.txt", "10,Nytt,0,0\r\n");
  // When the updater cannot be started, one error line is printed and the installed version
  // carries on to the hand-over.
  desktop_.startSucceeds = false;
  auto& sequence = Run();

  EXPECT_EQ(desktop_.startedPrograms.size(), 1u);
  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_EQ(Local("brain.txt"), BrainText(1500));
  EXPECT_EQ(view_.ErrorLines(), 1);
}

TEST_F(StartupTest, AVersionRecordThatDoesNotArriveAnnouncesNothing) {
  StartServer({"--fail-name", "version.txt"});
  SeedServer();
  // A record from an earlier run announcing an update and a holiday must not count.
  WriteBytes(program_ / "version.txt", "99,Gammalt,1,50\r\n");
  dialogs_.AnswerAllWithDefault();
  Run();

  EXPECT_TRUE(desktop_.startedPrograms.empty());
  EXPECT_FALSE(values_.HolidayToday);
  EXPECT_FALSE(LocalExists("Data/vimo_special.gif"));
  EXPECT_GE(view_.ErrorLines(), 1);
  EXPECT_EQ(sequence_->outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_TRUE(dialogs_.shown().empty()) << "the chat works without the record";

  // A record far larger than a record can be is refused whole, whatever its first line says.
  StartServer();
  SeedServer();
  server_->WriteText("version.txt", "99,Stor,1,50\r\n" + std::string(100 << 10, 'x'));
  Run();
  EXPECT_TRUE(desktop_.startedPrograms.empty());
  EXPECT_FALSE(LocalExists("version.txt"));
  EXPECT_EQ(sequence_->outcome(), StartupSequence::Outcome::HandedOver);
}

TEST_F(StartupTest, AHolidayFetchesTheImageInBinaryAndTheFlagMessagesInAscii) {
  StartServer();
  SeedServer();
  server_->WriteText("version.txt", "9,Inget nytt,1.0,120\r\n");
  std::string image = "GIF89a";
  // i % 256 produces every byte value, including CR and LF, and the tail mixes line ends; any
  // line-end conversion would alter them, so byte equality shows a binary transfer.
  for (int i = 0; i < 600; ++i) image += static_cast<char>(i % 256);
  image += "\n\r\n\n\r";
  server_->WriteFile("vimo_special.gif", image);
  auto& sequence = Run();

  EXPECT_EQ(sequence.outcome(), StartupSequence::Outcome::HandedOver);
  EXPECT_EQ(Local("Data/vimo_special.gif"), image);
  EXPECT_EQ(Local("medd.txt"), "Hej| alla\r\nAdmin talar\r\n");
  EXPECT_TRUE(values_.HolidayToday);
  EXPECT_FLOAT_EQ(values_.HolidayAnimationInterval, 120.0f);
  EXPECT_TRUE(view_.EverShown(StartupNotice::Speciellbild_info));
  EXPECT_FALSE(view_.Visible(StartupNotice::Speciellbild_info));
  // The image download adds no wait of its own.
  EXPECT_EQ(waiter_.waits, (std::vector<int>{1000, 4000}));
}

TEST_F(StartupTest, HolidayFlagsOtherThanExactlyOneFetchNoImage) {
  StartServer();
  SeedServer();
  server_->WriteText("version.txt", "9,x,1.5,120\r\n");
  server_->WriteFile("vimo_special.gif", "GIF89a");
  Run();
  EXPECT_FALSE(values_.HolidayToday);
  // A flag of 1.5 is not a holiday, so no image is fetched, but the animation interval of 120 is
  // still read.
  EXPECT_FLOAT_EQ(values_.HolidayAnimationInterval, 120.0f);
  EXPECT_FALSE(LocalExists("Data/vimo_special.gif"));
  EXPECT_EQ(view_.handOvers, 1);
}

}  // namespace
