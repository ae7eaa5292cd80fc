// The flag tabs and buttons of the main window against a real FTP server: showing the two
// messages, fetching them again, and replacing the users' message.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/Windows1252.h"
#include "sync/MainWindowServer.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/SyncTestFiles.h"
#include "tests/support/TestServerSettings.h"
#include "tests/sync/FlagAndShutdownFakes.h"

namespace {

const std::string kLocalFlags = W("Hej| alla\r\nAdmin säger hej| vänner\r\n");
const std::string kServerFlags = W("Nytt från servern| kul\r\nAdmin säger hej| vänner\r\n");

std::string FlagErrorText() {
  return W(
      "Uppdateringen av flaggmeddelandet misslyckades. Se till att du är uppkopplad mot internet, och "
      "försök sedan igen.");
}

class FlagTest : public MainWindowServerTest {
 protected:
  void StartServer(std::vector<std::string> switches = {}) {
    ftp = std::make_unique<FtpTestServer>(std::move(switches));
    ftp->WriteText("medd.txt", kServerFlags);
    settings = SettingsFor(*ftp);
    WriteBytes(folder / "medd.txt", kLocalFlags);
  }

  std::string LocalFlags() const { return ReadBytes(folder / "medd.txt"); }
  int FlagErrorDialogs() const { return dialogs.CountTitled("Fel!"); }
  int UploadErrorDialogs() const { return dialogs.CountTitled(W("Vimo - Fel!")); }
};

TEST_F(FlagTest, TabsSwitchTheMessageAndTheButtons) {
  WriteBytes(folder / "medd.txt", kLocalFlags);

  Handlers().ShowUsersMessage();
  EXPECT_EQ(window.selectedTab, FlagTab::Users);
  EXPECT_TRUE(window.buttonsEnabled);
  EXPECT_EQ(window.flagText(), "Hej, alla");

  Handlers().ShowAdminMessage();
  EXPECT_EQ(window.selectedTab, FlagTab::Admin);
  EXPECT_FALSE(window.buttonsEnabled);
  EXPECT_EQ(window.flagText(), W("Admin säger hej, vänner"));

  // Without a local file both tabs show an empty flag.
  std::filesystem::remove(folder / "medd.txt");
  Handlers().ShowUsersMessage();
  EXPECT_EQ(window.flagText(), "");
  Handlers().ShowAdminMessage();
  EXPECT_EQ(window.flagText(), "");
}

TEST_F(FlagTest, RefreshFetchesTheServersMessages) {
  StartServer();
  Handlers().RefreshFlagMessage();

  EXPECT_EQ(LocalFlags(), kServerFlags);
  ASSERT_GE(window.flagTexts.size(), 2u);
  EXPECT_EQ(window.flagTexts[window.flagTexts.size() - 2], "Uppdaterar...");
  EXPECT_EQ(window.flagText(), W("Nytt från servern, kul"));
  EXPECT_EQ(pump.calls, 1);
  EXPECT_FALSE(Handlers().FlagActionRunning());
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(FlagTest, ReplaceStoresCommasAsBarsAndShowsTheMessageFetchedBack) {
  StartServer();
  dialogs.TypeNext(W("Hej, du! Vimo | bäst"));

  Handlers().ChangeFlagMessage();

  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].title, W("Ändra flaggmeddelande"));
  EXPECT_EQ(dialogs.asked()[0].prompt,
            W("Skriv ett nytt meddelande som ska visas på Vimos flagga. (Inte mer än 200 tecken.)"));
  EXPECT_EQ(dialogs.asked()[0].defaultText, "Hej| alla");  // as stored

  // The administrator's line travels unchanged; the comma is stored as "|".
  const std::string expected = W("Hej| du! Vimo | bäst\r\nAdmin säger hej| vänner\r\n");
  EXPECT_EQ(ftp->ReadText("medd.txt"), expected);
  EXPECT_EQ(LocalFlags(), expected);
  // A typed "|" comes back as a comma too, once stored and read back.
  EXPECT_EQ(window.flagText(), W("Hej, du! Vimo , bäst"));
  EXPECT_NE(std::find(window.flagTexts.begin(), window.flagTexts.end(), W("Vänta... Flaggan uppdateras...")),
            window.flagTexts.end());
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_FALSE(Handlers().FlagActionRunning());
}

TEST_F(FlagTest, TheAdministratorsLineIsTakenFromTheServerAsItIsNow) {
  StartServer();
  for (const bool localFileMissing : {true, false}) {
    SCOPED_TRACE(localFileMissing ? "no local medd.txt (its fetch at start failed)"
                                  : "an old local medd.txt");
    // The administrator changed the line after this copy started.
    ftp->WriteText("medd.txt", W("Gammalt\r\nNytt från admin\r\n"));
    if (localFileMissing) std::filesystem::remove(folder / "medd.txt");
    // A pasted line break would have pushed the administrator's line off the file.
    dialogs.TypeNext("Ny\r\ntext");

    Handlers().ChangeFlagMessage();

    EXPECT_EQ(ftp->ReadText("medd.txt"), W("Ny  text\r\nNytt från admin\r\n"));
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_FALSE(ftp->Exists("vimo.lock"));
  }
  // A file grown past a small file's bound by hand, and an administrator's line with a comma.
  ftp->WriteText("medd.txt", std::string(100000, 'x') + "\r\nHej alla, servern flyttar\r\n");
  dialogs.TypeNext("Kort");
  Handlers().ChangeFlagMessage();
  EXPECT_EQ(ftp->ReadText("medd.txt"), "Kort\r\nHej alla, servern flyttar\r\n");
}

TEST_F(FlagTest, MessageOf200CharactersIsAcceptedAnd201IsAskedAgain) {
  StartServer();
  const std::string tooLong(201, 'x');
  const std::string longest = std::string(199, 'y') + W("å");
  dialogs.TypeNext(tooLong);
  dialogs.AnswerNext(DialogAnswer::Ok);
  dialogs.TypeNext(longest);

  Handlers().ChangeFlagMessage();

  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].title, "Fel!");
  EXPECT_EQ(dialogs.shown()[0].text,
            W("Din text är 201 tecken lång, men maxlängd är 200 tecken. Var vänlig förkorta texten."));
  EXPECT_EQ(dialogs.shown()[0].buttons, DialogButtons::Ok);
  ASSERT_EQ(dialogs.asked().size(), 2u);
  EXPECT_EQ(dialogs.asked()[1].defaultText, tooLong);
  EXPECT_EQ(ftp->ReadText("medd.txt"), longest + W("\r\nAdmin säger hej| vänner\r\n"));
  EXPECT_EQ(window.flagText(), longest);
}

TEST_F(FlagTest, CancelledOrEmptiedPromptChangesNothing) {
  StartServer();
  dialogs.TypeNext("");  // cancelled
  Handlers().ChangeFlagMessage();

  dialogs.TypeNext(std::string(250, 'z'));  // too long, then emptied
  dialogs.AnswerNext(DialogAnswer::Ok);
  dialogs.TypeNext("");
  Handlers().ChangeFlagMessage();

  EXPECT_EQ(LocalFlags(), kLocalFlags);
  EXPECT_EQ(ftp->ReadText("medd.txt"), kServerFlags);
  EXPECT_TRUE(window.flagTexts.empty());
  EXPECT_EQ(pump.calls, 0);
  EXPECT_EQ(dialogs.asked().size(), 3u);
}

TEST_F(FlagTest, FailedUploadKeepsTheNewMessageLocallyAndTheServersUntouched) {
  StartServer({"--fail-name", "medd.txt"});
  dialogs.AnswerAllWithDefault();
  dialogs.TypeNext("Lokalt, bara");

  Handlers().ChangeFlagMessage();

  EXPECT_EQ(LocalFlags(), W("Lokalt| bara\r\nAdmin säger hej| vänner\r\n"));
  EXPECT_EQ(ftp->ReadText("medd.txt"), kServerFlags);
  EXPECT_EQ(window.flagText(), "Lokalt, bara");
  // Every error of the action is a flag error, even after a transfer completed in between.
  EXPECT_GE(FlagErrorDialogs(), 1);
  EXPECT_EQ(UploadErrorDialogs(), 0);
  EXPECT_FALSE(values.UploadRetry);
  EXPECT_EQ(uploadWindow.ErrorLines(), 0);
  for (const auto& shown : dialogs.shown()) EXPECT_EQ(shown.text, FlagErrorText());
}

TEST_F(FlagTest, ServerDownShowsTheFlagDialogAndKeepsTheLocalMessages) {
  StartServer();
  ftp->Stop();
  dialogs.AnswerAllWithDefault();

  Handlers().RefreshFlagMessage();

  // Two errors (no connection, no session): the first asks, the second is the silent turn.
  EXPECT_EQ(FlagErrorDialogs(), 1);
  EXPECT_EQ(UploadErrorDialogs(), 0);
  EXPECT_EQ(LocalFlags(), kLocalFlags);
  EXPECT_EQ(window.flagText(), "Hej, alla");
  EXPECT_FALSE(values.FlagErrorShown);
}

TEST_F(FlagTest, FlagErrorDialogAppearsOnTheFirstAndThirdErrorOnly) {
  StartServer();
  dialogs.AnswerAllWithDefault();
  // Three failures while the refresh runs, before its transfer: each belongs to the flag action.
  pump.hook = [&] {
    for (int i = 0; i < 3; ++i) Handlers().ReportFailure("!Request timed out");
  };
  std::vector<bool> flagOperationWhenShown;
  dialogs.onShow = [&](const ScriptedDialogs::Shown&) {
    flagOperationWhenShown.push_back(Handlers().FlagActionRunning());
  };

  Handlers().RefreshFlagMessage();

  EXPECT_EQ(FlagErrorDialogs(), 2);
  EXPECT_EQ(UploadErrorDialogs(), 0);
  EXPECT_EQ(flagOperationWhenShown, (std::vector<bool>{true, true}));
  EXPECT_TRUE(values.FlagErrorShown);
  // The transfer itself went through.
  EXPECT_EQ(LocalFlags(), kServerFlags);

  // The alternation runs on into the next action: its next error is the silent turn.
  pump.hook = [&] { Handlers().ReportFailure("!Request timed out"); };
  Handlers().RefreshFlagMessage();
  EXPECT_EQ(FlagErrorDialogs(), 2);
  EXPECT_FALSE(values.FlagErrorShown);
}

TEST_F(FlagTest, CloseDuringAFlagActionIsRefusedAndUploadsNothing) {
  StartServer();
  WriteBytes(folder / "brain.txt", BrainText(1500));
  ftp->WriteText("brain.txt", BrainText(1600));
  bool nestedCancel = false;
  int nestedClicks = 0;
  pump.hook = [&] {
    if (Handlers().CloseAndUpload() == MainWindowServer::AfterClose::StayOpen) nestedCancel = true;
    Handlers().RefreshFlagMessage();  // a second click while the first runs does nothing
    ++nestedClicks;
  };

  Handlers().RefreshFlagMessage();

  EXPECT_EQ(nestedClicks, 1);
  EXPECT_TRUE(nestedCancel);
  EXPECT_EQ(uploadWindow.timesShown, 0);
  EXPECT_TRUE(ftp->ReadText("brain.txt") == BrainText(1600));
  EXPECT_TRUE(ReadBytes(folder / "brain.txt") == BrainText(1500));
  EXPECT_FALSE(Handlers().ProgramEnding());
  EXPECT_EQ(window.flagText(), W("Nytt från servern, kul"));

  // Once the action is over the close goes ahead; having learnt nothing, it sends nothing.
  pump.hook = nullptr;
  bool cancel = false;
  if (Handlers().CloseAndUpload() == MainWindowServer::AfterClose::StayOpen) cancel = true;
  EXPECT_FALSE(cancel);
  EXPECT_TRUE(Handlers().ProgramEnding());
  EXPECT_TRUE(ftp->ReadText("brain.txt") == BrainText(1600));
}

}  // namespace
