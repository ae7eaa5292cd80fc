// The window Vupdater_start offscreen: its controls, the "HÄR" colours, the whole update with a
// real server and a real program start, and server text shown as text in labels and dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/QtPlatform.h"
#include "common/Windows1252.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/SyncTestFiles.h"
#include "tests/support/TestServerSettings.h"
#include "tests/updater/ReleaseTestFiles.h"
#include "updater/VupdaterStartWindow.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary program folder, scripted dialog answers, an event pump and a
// recording desktop; the window itself is built later by MakeWindow, once the test has picked the
// desktop it needs.
class VupdaterStartWindowTest : public ::testing::Test {
 protected:
  // A missing child fails the test with its object name but still returns null to the caller.
  QLabel* Label(const char* name) const {
    auto* label = window_->findChild<QLabel*>(name);
    EXPECT_NE(label, nullptr) << name;
    return label;
  }

  // Colours are read from the label's palette: WindowText for the text and Window for the filled
  // background.
  static QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }
  static QColor Background(const QLabel* label) { return label->palette().color(QPalette::Window); }

  // A left-button press or release at a point of the widget's own coordinates.
  static void SendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
    // The local point is mapped to a global one, and a press reports the left button as held while
    // a release reports none, as real Qt events do.
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so the colours can be checked right after each call.
    QApplication::sendEvent(widget, &event);
  }

  // Default server settings suit tests that never reach the network; the 10 ms poll keeps waits
  // short, and releases must be signed with the fixture key's pair.
  void MakeWindow(Desktop& desktop, ServerSettings server = {}) {
    UpdateSafeguards safeguards;
    safeguards.releasePublicKey = key_.pair.publicKey;
    safeguards.pollInterval = std::chrono::milliseconds(10);
    // emplace destroys any window already built before constructing the new one.
    window_.emplace(dialogs_, pump_, desktop, std::move(server), folder_.path(), safeguards);
  }

  TestReleaseKey key_;

  TempFolder folder_{"vimo-updater-window"};
  ScriptedDialogs dialogs_;
  QtEventPump pump_;
  RecordingDesktop recordingDesktop_;
  // Declared last so it is destroyed first, while the folder, dialogs, pump and desktop it was
  // given still exist.
  std::optional<VupdaterStartWindow> window_;
};

TEST_F(VupdaterStartWindowTest, ShowsEveryControlWithItsTextsAndColours) {
  // The second field holds news items separated by '|', which the window shows joined by commas,
  // as the Nyheter check below expects.
  WriteBytes(folder_ / "version.txt", W("10,Nytt|bättre,0,100\r\n"));
  MakeWindow(recordingDesktop_);
  window_->Form_Load();
  window_->show();

  EXPECT_EQ(window_->objectName(), "Vupdater_start");
  EXPECT_EQ(window_->windowTitle(), QString("Det finns en ny Vimo!"));
  EXPECT_EQ(Label("Label1")->text(), QString("Version 10 av Vimo har släppts!"));
  EXPECT_EQ(Label("Nyheter")->text(), QString("Nytt,bättre"));
  EXPECT_EQ(Label("Label2")->text(), QString("Tryck:"));
  EXPECT_EQ(Label("Label3")->text(), QString("HÄR"));
  EXPECT_EQ(Label("Label4")->text(), QString("för att starta automatisk uppdatering!"));
  EXPECT_EQ(Label("Label5")->text(), QString("Om knappen inte fungerar, ladda ner manuellt via:"));
  EXPECT_EQ(Label("Label6")->text(), ToQString(ProductWebAddress()));
  EXPECT_EQ(Label("Label19")->text(), QString("Nyheter i den nya versionen:"));
  EXPECT_NE(window_->findChild<QFrame*>("Line2"), nullptr);
  EXPECT_FALSE(Label("Image1")->pixmap().isNull());

  const QColor orange(255, 128, 0);
  for (const char* name : {"Label2", "Label4", "Label19"}) EXPECT_EQ(TextColour(Label(name)), orange) << name;
  EXPECT_EQ(TextColour(Label("Label6")), QColor(0, 0, 255));
  // Only the green channel of the version heading's colour is fixed here.
  EXPECT_EQ(TextColour(Label("Label1")).green(), 128);

  QLabel* here = Label("Label3");
  EXPECT_EQ(TextColour(here), QColor(0, 0, 255));
  EXPECT_EQ(Background(here), QColor(0, 255, 0));
  EXPECT_TRUE(here->autoFillBackground());
  // Pressing turns the green background blue until the button is released.
  SendMouse(here, QEvent::MouseButtonPress, here->rect().center());
  EXPECT_EQ(Background(here), QColor(0, 0, 255));
  // Released away from the label: green again, and no click (no download started).
  SendMouse(here, QEvent::MouseButtonRelease, QPoint(-20, -20));
  EXPECT_EQ(Background(here), QColor(0, 255, 0));
  EXPECT_TRUE(here->isEnabled());
  EXPECT_EQ(Label("Label1")->text(), QString("Version 10 av Vimo har släppts!"));
  EXPECT_FALSE(window_->finished());
}

// With no version.txt, Form_Load asks one question; answered Yes, the window ends unseen and
// starts the existing program from its folder.
TEST_F(VupdaterStartWindowTest, WithoutVersionRecordTheWindowEndsBeforeItIsShown) {
  MakeWindow(recordingDesktop_);
  dialogs_.AnswerNext(DialogAnswer::Yes);
  window_->Form_Load();
  EXPECT_TRUE(window_->finished());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(recordingDesktop_.startedPrograms, std::vector<fs::path>{folder_ / kProgram});
}

// Clicking "HÄR" downloads the signed new build from the server, puts it in place of the old one and
// really starts it from the program folder; the stand-in build leaves a marker when it runs and
// confirms its start before the window closes.
TEST_F(VupdaterStartWindowTest, ClickDownloadsReplacesAndStartsTheNewBuild) {
  // The working directory is moved to the program folder for this test and put back by a
  // destructor on every exit from the test body.
  const fs::path previousFolder = fs::current_path();
  fs::current_path(folder_.path());
  struct RestoreFolder {
    fs::path folder;
    ~RestoreFolder() { fs::current_path(folder); }
  } restore{previousFolder};

  FtpTestServer server;
  // Publishes the signed build as version 10, matching the version in the local record.
  key_.Publish(server, HealthyBuild(), 10.0f);
  // Placeholder contents that the download must overwrite.
  WriteBytes(folder_ / kProgram, "old build");
  WriteBytes(folder_ / "version.txt", W("10,Nytt|bättre,0,100\r\n"));
  // A real desktop, so the downloaded program is actually launched.
  QtDesktop desktop;
  MakeWindow(desktop, SettingsFor(server));
  window_->Form_Load();
  window_->show();

  QLabel* here = Label("Label3");
  SendMouse(here, QEvent::MouseButtonPress, here->rect().center());
  // Press and release both at the centre count as a click, unlike the dragged-off release in the
  // first test.
  SendMouse(here, QEvent::MouseButtonRelease, here->rect().center());

  EXPECT_TRUE(window_->finished());
  EXPECT_FALSE(window_->isVisible());
  // Any dialog means the update failed; the server log is printed to help find why.
  EXPECT_TRUE(dialogs_.shown().empty()) << server.log();
  // The marker proves the new build really ran.
  EXPECT_EQ(ReadBytes(folder_ / "new-build-ran.txt"), "ran\n");
  EXPECT_EQ(ReadBytes(folder_ / kProgram), HealthyBuild());
}

TEST_F(VupdaterStartWindowTest, ServerTextIsPlainTextAndDialogsSpeakSwedish) {
  // Markup in the news and tags in the text must reach the labels unrendered.
  WriteBytes(folder_ / "version.txt", W("10,<b>fet</b> <img src=x>|<a href='http://x'>länk</a>,0,100\r\n"));
  MakeWindow(recordingDesktop_);
  window_->Form_Load();
  QLabel* news = Label("Nyheter");
  EXPECT_EQ(news->textFormat(), Qt::PlainText);
  // The tags stay literal; only the '|' separator became a comma.
  EXPECT_EQ(news->text(), QString("<b>fet</b> <img src=x>,<a href='http://x'>länk</a>"));
  EXPECT_EQ(Label("Label1")->textFormat(), Qt::PlainText);

  QMessageBox yesNo;
  // Message boxes carry no icon, plain text and Swedish button texts: exactly Ja and Nej for
  // YesNo, a single OK for Ok.
  PrepareMessageBox(yesNo, "Vimo uppdatering - Fel!", "Orsak: !550 <b>nej</b>", DialogButtons::YesNo);
  EXPECT_EQ(yesNo.textFormat(), Qt::PlainText);
  EXPECT_EQ(yesNo.text(), QString("Orsak: !550 <b>nej</b>"));
  EXPECT_EQ(yesNo.icon(), QMessageBox::NoIcon);
  EXPECT_EQ(yesNo.button(QMessageBox::Yes)->text(), QString("Ja"));
  EXPECT_EQ(yesNo.button(QMessageBox::No)->text(), QString("Nej"));
  EXPECT_EQ(yesNo.buttons().size(), 2);
  QMessageBox ok;
  PrepareMessageBox(ok, "Fel!", "text", DialogButtons::Ok);
  EXPECT_EQ(ok.button(QMessageBox::Ok)->text(), QString("OK"));
  EXPECT_EQ(ok.buttons().size(), 1);
  QInputDialog input;
  // The default text of an input dialog is kept as typed, markup included.
  PrepareInputDialog(input, "Flagga", W("Skriv ditt meddelande:"), "<i>hej</i>");
  EXPECT_EQ(input.okButtonText(), QString("OK"));
  EXPECT_EQ(input.cancelButtonText(), QString("Avbryt"));
  EXPECT_EQ(input.textValue(), QString("<i>hej</i>"));
}

}  // namespace
