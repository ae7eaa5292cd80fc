// The main window's flag tabs, flag buttons and close request, wired to the server handlers and
// run offscreen against a real FTP server.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "chat/LessonJournal.h"
#include "common/Windows1252.h"
#include "sync/ProgramValues.h"
#include "sync/windows/VimoCloseWindow.h"
#include "tests/support/ChatDoubles.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/SyncTestFiles.h"
#include "ui/ClickableLabel.h"
#include "ui/VimoWindow.h"

namespace {

const std::string kFlags = W("Hej| alla\r\nAdmin säger hej\r\n");

// Each test writes its own extra files or stops the server before calling Open, because the window
// is built there and reads these files as it loads.
class VimoWindowServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server's users' line differs from the local one, so the refresh test can tell a fetched
    // flag ("Nytt, från servern") from the one loaded out of the folder ("Hej, alla").
    server_.WriteText("medd.txt", W("Nytt| från servern\r\nAdmin säger hej\r\n"));
    server_.WriteText("brain.txt", BrainText(1600));
    WriteBytes(folder_ / "medd.txt", kFlags);
    WriteBytes(folder_ / "version.txt", "9,Inget,0,0\r\n");
  }

  // Open connects the window to the local test server through ServerSettings; it must follow SetUp
  // and any per-test file writes or server stop.
  void Open() {
    ServerSettings settings;
    settings.host = "127.0.0.1";
    settings.port = static_cast<std::int16_t>(server_.port());
    settings.user = server_.user();
    settings.password = server_.password();
    settings.tls = FtpTls::Optional;
    VimoWindowServices services{
        values_,
        folder_.path(),
        &waiter_,
        &pump_,
        &random_,
        &clock_,
        [this]() -> std::unique_ptr<SpeechVoice> { return std::make_unique<RecordingVoice>(speech_); }};
    // These two members are assigned after the positional initialisation above, which fills only
    // the leading fields of VimoWindowServices.
    services.dialogs = &dialogs_;
    services.settings = settings;
    window_ = std::make_unique<VimoWindow>(std::move(services));
    // The window is shown so that the close tests can check that a successful close hides it and a
    // refused one leaves it visible.
    window_->show();
  }

  template <class Control = QWidget>
  Control* Find(const char* name) const {
    return window_->findChild<Control*>(QString::fromUtf8(name));
  }
  QString FlagText() const { return Find<QLabel>("Medd")->text(); }
  void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

  FtpTestServer server_;
  TempFolder folder_{"vimo_ui"};
  ProgramValues values_;
  RecordingWaiter waiter_;
  RecordingPump pump_;
  ScriptedRandom random_;
  FixedClock clock_;
  SpeechLog speech_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<VimoWindow> window_;
};

// Choosing a tab colours it red and the other white; the edit and refresh buttons are enabled only
// while the users' tab is selected.
TEST_F(VimoWindowServerTest, TabsColourTheSelectedLabelAndEnableTheButtons) {
  Open();
  auto* usersTab = Find<ClickableLabel>("Flaggmeddelande_Knapp");
  auto* adminTab = Find<ClickableLabel>("Adminmeddelande_Knapp");
  auto* edit = Find<QPushButton>("Ändraflagga");
  auto* refresh = Find<QPushButton>("Cmd_Uppdatera");

  Click(usersTab);
  EXPECT_EQ(FlagText(), QString::fromUtf8("Hej, alla"));
  EXPECT_EQ(usersTab->Background(), QColor(255, 0, 0));
  EXPECT_EQ(adminTab->Background(), QColor(255, 255, 255));
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(refresh->isEnabled());

  // Refresh replaces the users' text with the server copy's first line, with "|" shown as a comma.
  Click(refresh);
  EXPECT_EQ(FlagText(), QString::fromUtf8("Nytt, från servern"));

  Click(adminTab);
  EXPECT_EQ(FlagText(), QString::fromUtf8("Admin säger hej"));
  EXPECT_EQ(usersTab->Background(), QColor(255, 255, 255));
  EXPECT_EQ(adminTab->Background(), QColor(255, 0, 0));
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(refresh->isEnabled());
}

// The local brain is BrainText(1500) plus one taught record, and the server holds BrainText(1501);
// after close the server copy is its own 1501 records with the lesson appended, so the journal's
// lesson is merged onto the server's brain rather than the local file overwriting it.
TEST_F(VimoWindowServerTest, CloseUploadsTheLessonAndLetsTheWindowGo) {
  const Lesson lesson{Lesson::Kind::Taught, "vem vann", "vi"};
  WriteBytes(folder_ / "brain.txt", BrainText(1500) + "\r\n*\r\nvem vann\r\nvi\r\n");
  WriteBytes(folder_ / "Data/lessons.vimo", LessonJournal::Line(lesson));
  server_.WriteText("brain.txt", BrainText(1501));
  Open();

  // close() returning true means the window accepted the close event.
  EXPECT_TRUE(window_->close());

  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(server_.ReadText("brain.txt") == BrainText(1501) + "\r\n*\r\nvem vann\r\nvi\r\n");
  EXPECT_FALSE(window_->CloseWindow().isVisible());
  // A successful upload shows no dialog.
  EXPECT_TRUE(dialogs_.shown().empty());
}

// With the server stopped the upload fails; the scripted Yes answers the error dialog, close() is
// refused, the window stays visible and the local brain file is left exactly as written.
TEST_F(VimoWindowServerTest, FailedUploadWithYesKeepsTheWindowOpenWithItsBrain) {
  WriteBytes(folder_ / "brain.txt", BrainText(1500));
  WriteBytes(folder_ / "Data/lessons.vimo", LessonJournal::Line({Lesson::Kind::Taught, "q", "a"}));
  server_.Stop();
  dialogs_.AnswerNext(DialogAnswer::Yes);
  Open();

  EXPECT_FALSE(window_->close());

  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(ReadBytes(folder_ / "brain.txt") == BrainText(1500));
  EXPECT_FALSE(window_->CloseWindow().isVisible());
  // The close window is hidden again but has printed progress lines while it tried the upload.
  EXPECT_FALSE(window_->CloseWindow().PrintedLines().isEmpty());
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].title, W("Vimo - Fel!"));
}

}  // namespace
