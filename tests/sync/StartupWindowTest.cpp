// The window Vimo_load offscreen: its controls as they start, and a whole start-up driven by its
// own timer against the real FTP server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <memory>

#include "common/Windows1252.h"
#include "sync/windows/VimoLoadWindow.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/SyncTestFiles.h"
#include "tests/support/TestServerSettings.h"
#include "tests/support/WindowChecks.h"

namespace {

// Fixture that builds the load window over the recording and scripted doubles and a fresh
// temporary program folder, so dialog answers and recorded waits never carry over from one test to
// the next.
class StartupWindowTest : public ::testing::Test {
 protected:
  // Tests that never let the timer reach a server take the default settings; the start-up tests
  // pass SettingsFor(server). The fixture's doubles go in, so a test can script answers first and
  // inspect what was shown afterwards.
  std::unique_ptr<VimoLoadWindow> MakeWindow(ServerSettings settings = {}) {
    return std::make_unique<VimoLoadWindow>(values_, StartupServices{dialogs_, waiter_, pump_, desktop_},
                                            std::move(settings), program_.path());
  }

  template <typename T>
  static T* Control(QWidget& window, const char* name) {
    // A missing child fails the test with its name but still returns null rather than aborting, so
    // every caller guards with an if or an ASSERT before using it.
    T* control = window.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // Lets the window's events run until the sequence is no longer running (at most 30 s).
  static void RunUntilDone(VimoLoadWindow& window) {
    QElapsedTimer clock;
    clock.start();
    // The loop runs 50 ms slices of events, letting the window's 10 ms timer drive the sequence.
    // It stops on any outcome other than Running, or after 30000 ms so that a hung start cannot
    // hang the test.
    while (window.Sequence().outcome() == StartupSequence::Outcome::Running && clock.elapsed() < 30000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }

  TempFolder program_{"vimo-startup-window"};
  ProgramValues values_;
  ScriptedDialogs dialogs_;
  RecordingWaiter waiter_;
  RecordingPump pump_;
  RecordingDesktop desktop_;
};

TEST_F(StartupWindowTest, StartsWithEveryControlInPlace) {
  auto window = MakeWindow();
  EXPECT_EQ(window->objectName(), "Vimo_load");
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Laddar ner Vimos hjärna..."));

  struct Expected {
    const char* name;
    const char* text;
  };
  // Labels visible from the start: each must exist, carry exactly this text and not be hidden.
  const Expected labels[] = {
      {"Steg1_beskrivning", "Hjärnan laddas ner..."},
      {"Label3", "Säkerhetskopierar hjärnan..."},
      {"Steg2_beskrivning", "Versionsinformation uppdateras..."},
      {"Steg3_beskrivning", "Flaggmeddelandet läses in..."},
      {"Label2", "Laddar Vimo version:"},
      {"daversion", "9"},
      {"Varning", "VARNING!"},
  };
  for (const Expected& expected : labels) {
    if (auto* label = Control<QLabel>(*window, expected.name)) {
      EXPECT_EQ(label->text(), QString::fromUtf8(expected.text)) << expected.name;
      EXPECT_FALSE(label->isHidden()) << expected.name;
    }
  }
  // Notices start hidden and in pure red (255, 0, 0) until the sequence shows them.
  const Expected notices[] = {
      {"Speciellbild_info", "Det är en högtid idag! Var god vänta medan Vimo tar på sig sina festkläder..."},
      {"Användarnummer_info", "Nu har vi *vänta* användare..."},
      {"Inet_information",
       "Vimo har upptäckt att det är första gången han körs, informerar Molvarstedik om att Vimo fått en ny "
       "användare! :D"},
      {"Hjärnaförstörd_lbl1", "Vimos hjärna har blivit förstörd!"},
      {"Hjärnaförstörd_lbl2", "Återställer..."},
  };
  for (const Expected& expected : notices) {
    if (auto* label = Control<QLabel>(*window, expected.name)) {
      EXPECT_EQ(label->text(), QString::fromUtf8(expected.text)) << expected.name;
      EXPECT_TRUE(label->isHidden()) << expected.name;
      EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0)) << expected.name;
    }
  }
  // The four step boxes start unchecked; the hand-over test expects all four checked at the end.
  for (const char* name : {"Steg1_chk", "Steg1_Del2_chk", "Steg2_chk", "Steg3_chk"}) {
    if (auto* box = Control<QCheckBox>(*window, name)) {
      EXPECT_FALSE(box->isChecked()) << name;
    }
  }

  if (auto* disclaimer = Control<QLabel>(*window, "Label1")) {
    const QString text = disclaimer->text();
    EXPECT_TRUE(disclaimer->wordWrap());
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Eftersom detta program helt baseras på tankar")));
    // The runs of 22 and 84 spaces between sentences are part of the expected text, so trimming or
    // collapsing whitespace in the disclaimer would fail these checks.
    EXPECT_TRUE(text.contains(QString::fromUtf8("ansvarig för vad som skrivs i detta program.") +
                              QString(22, ' ') + "Rasistiska, "));
    EXPECT_TRUE(text.contains(QString::fromUtf8("på den enskilde användaren.") + QString(84, ' ') +
                              QString::fromUtf8("Vi på Molvarstedik")));
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("radera dessa svar så fort som möjligt.")));
  }

  auto* car = Control<QLabel>(*window, "Bil");
  auto* house = Control<QLabel>(*window, "Hus");
  ASSERT_TRUE(car && house);
  // Positions are written as a value divided by 15: 120 / 15 = 8 pixels for the car and 3720 / 15
  // = 248 for the house.
  EXPECT_EQ(car->x(), 120 / 15);
  EXPECT_EQ(house->x(), 3720 / 15);
  EXPECT_FALSE(car->pixmap().isNull());
  EXPECT_FALSE(house->pixmap().isNull());

  auto* timer = Control<QTimer>(*window, "Timer_laddanerbrain");
  ASSERT_NE(timer, nullptr);
  // The timer is built with its 10 ms interval but stays idle while the window has not been shown.
  EXPECT_EQ(timer->interval(), 10);
  EXPECT_FALSE(timer->isActive());
}

TEST_F(StartupWindowTest, ShowsWhatTheSequenceTellsIt) {
  auto window = MakeWindow();
  // MoveCar uses the same divide-by-15 scale: 3000 / 15 = 200.
  window->MoveCar(3000);
  EXPECT_EQ(window->findChild<QLabel*>("Bil")->x(), 200);
  window->Check(StartupCheck::Steg2_chk);
  EXPECT_TRUE(window->findChild<QCheckBox*>("Steg2_chk")->isChecked());
  // Checking Steg2_chk must leave the other boxes untouched.
  EXPECT_FALSE(window->findChild<QCheckBox*>("Steg1_chk")->isChecked());
  window->ShowNotice(StartupNotice::Hjärnaförstörd_lbl1, true);
  EXPECT_FALSE(window->findChild<QLabel*>(QString::fromUtf8("Hjärnaförstörd_lbl1"))->isHidden());
  // Text given through W(...) comes back in the label and in PrintedLines as the same UTF-8 text,
  // so letters such as å survive the conversion.
  window->SetUserCountText(W("Vimo har nu 7 användare!"));
  EXPECT_EQ(window->findChild<QLabel*>(QString::fromUtf8("Användarnummer_info"))->text(),
            QString::fromUtf8("Vimo har nu 7 användare!"));
  window->PrintLine("Connecting...");
  window->PrintLine(W("Error: !Åtkomst"));
  // PrintedLines holds one entry per PrintLine call, in the order printed.
  EXPECT_EQ(window->PrintedLines(), (QStringList{"Connecting...", QString::fromUtf8("Error: !Åtkomst")}));
}

TEST_F(StartupWindowTest, PrintedLinesHaveARegionOfTheirOwnWithEverySwedishLetter) {
  auto window = MakeWindow();
  const auto* lines = window->findChild<QPlainTextEdit*>("StatusLines");
  // An empty answer means that no other control lies over the status lines.
  EXPECT_EQ(vimo_test::ControlsOver(*window, *lines), "");
  // Forty earlier lines come first, so the checked line must still end the text after many prints,
  // with å, ä, Å, Ä and Ö intact.
  for (int line = 0; line < 40; ++line) window->PrintLine("Resolving address for '127.0.0.1'");
  window->PrintLine(W("Error: !Kunde inte läsa låset på servern. ÅÄÖ"));
  EXPECT_TRUE(
      lines->toPlainText().endsWith(QString::fromUtf8("\nError: !Kunde inte läsa låset på servern. ÅÄÖ")));
}

TEST_F(StartupWindowTest, ItsTimerRunsTheStartAndHandsOverOnce) {
  FtpTestServer server;
  // The account gets a version file and two flag messages, and its users list starts empty.
  SeedAccount(server, {.version = "9,x,0,0\r\n", .flagMessages = "a\r\nb\r\n", .users = ""});
  auto window = MakeWindow(SettingsFor(server));
  int handOvers = 0;
  // Counting the signal proves it fires exactly once, and the visibility check inside proves that
  // this window is still shown when the hand-over is asked for.
  QObject::connect(window.get(), &VimoLoadWindow::handOverRequested, [&] {
    ++handOvers;
    EXPECT_TRUE(window->isVisible()) << "the start-up window closes after the main window is shown";
  });

  // Showing the window sets its timer going; the loop below then lets the ticks run the whole
  // start.
  window->show();
  RunUntilDone(*window);

  // On failure the printed lines are streamed out to show where the start stopped.
  EXPECT_EQ(window->Sequence().outcome(), StartupSequence::Outcome::HandedOver)
      << window->PrintedLines().join("\n").toStdString();
  EXPECT_EQ(handOvers, 1);
  EXPECT_FALSE(window->isVisible());
  // 3800 / 15 = 253, the car's place after a completed start, just past the house at 248.
  EXPECT_EQ(window->findChild<QLabel*>("Bil")->x(), 3800 / 15);
  for (const char* name : {"Steg1_chk", "Steg1_Del2_chk", "Steg2_chk", "Steg3_chk"}) {
    EXPECT_TRUE(window->findChild<QCheckBox*>(name)->isChecked()) << name;
  }
  EXPECT_FALSE(window->findChild<QTimer*>("Timer_laddanerbrain")->isActive());
  // Because the users list started empty, after the start it holds only this computer's name and
  // CRLF.
  EXPECT_EQ(server.ReadText("användare.txt"), window->Sequence().ComputerName() + "\r\n");
}

TEST_F(StartupWindowTest, EndingTheProgramHidesTheWindowAndAsksToQuit) {
  FtpTestServer server;
  server.WriteText("index.html", "x\r\n");
  server.WriteText("brain2.txt", BrainText(3));
  auto window = MakeWindow(SettingsFor(server));
  int ends = 0;
  QObject::connect(window.get(), &VimoLoadWindow::endRequested, [&] { ++ends; });
  // The first dialog the sequence shows is answered No; with this server content that ends the
  // start, as the checks below expect.
  dialogs_.AnswerNext(DialogAnswer::No);

  window->show();
  RunUntilDone(*window);

  EXPECT_EQ(window->Sequence().outcome(), StartupSequence::Outcome::Ended);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(StartupWindowTest, OpensCentredAndClosingItAbandonsTheStart) {
  auto window = MakeWindow();
  window->show();
  // Within 2 pixels of the screen's centre, which leaves room for rounding.
  EXPECT_LE(vimo_test::DistanceFromScreenCentre(*window), 2);
  window->close();
  EXPECT_EQ(window->Sequence().outcome(), StartupSequence::Outcome::Ended);
  // A tick that was already queued finds nothing to do: no connection, no dialog.
  window->Timer_laddanerbrain_Timer();
  // dialogs_ records every dialog shown, so an empty list proves that the late tick reached no
  // step that asks a question.
  EXPECT_TRUE(dialogs_.shown().empty());
}

}  // namespace
