// Renders the main window to PNG files for a look by eye, folded in after one exchange, folded
// out, and on a holiday after a few ticks of the demo animation:
// vimo_window_snapshot [output folder, default the system's temporary folder].

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "common/Windows1252.h"
#include "sync/ProgramValues.h"
#include "tests/support/ChatDoubles.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/SyncTestFiles.h"
#include "ui/VimoWindow.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();

  TempFolder folder{"vimo_ui"};
  WriteBytes(folder / "medd.txt", W("Hej alla!\r\nVälkommen till Vimo| din kompis på nätet!\r\n"));
  WriteBytes(folder / "brain.txt", W("\r\n*\r\nhej\r\nhej på dig! hur mår du idag?\r\n"));
  ProgramValues values;
  SpeechLog speech;
  RecordingWaiter waiter;
  RecordingPump pump;
  ScriptedRandom random;
  FixedClock clock;
  VimoWindow window(VimoWindowServices{values, folder.path(), &waiter, &pump, &random, &clock,
                                       [&speech] { return std::make_unique<RecordingVoice>(speech); }});
  window.show();
  QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("meddelande")),
                   QStringLiteral("Vad gor du, Vimo?"));
  QTest::keyClick(window.findChild<QLineEdit*>(QStringLiteral("meddelande")), Qt::Key_Return);
  QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("meddelande")),
                   QStringLiteral("Vad heter du?"));

  // The widget renders itself with grab() rather than through a screen capture, and each save
  // result is kept so that the exit code can report any failure.
  const bool folded = window.grab().save(QDir(output).filePath(QStringLiteral("vimo.png")));
  window.Cmd_inställningar_Click();
  const bool unfolded = window.grab().save(QDir(output).filePath(QStringLiteral("vimo_panel.png")));

  // The holiday window is built with the same ProgramValues object, now marked as a holiday with a
  // 100 ms animation interval, after the GIF has been copied into Data in the program folder.
  std::filesystem::create_directories(folder.path() / "Data");
  std::filesystem::copy_file(std::filesystem::path(VIMO_SOURCE_DIR) / "data/server/vimo_special.gif",
                             folder.path() / "Data/vimo_special.gif");
  values.HolidayToday = true;
  values.HolidayAnimationInterval = 100;
  VimoWindow holiday(VimoWindowServices{values, folder.path(), &waiter, &pump, &random, &clock,
                                        [&speech] { return std::make_unique<RecordingVoice>(speech); }});
  holiday.show();
  // The timer is stopped so that the animation advances only when its timeout signal is emitted by
  // hand below, which makes each frame repeatable.
  holiday.findChild<QTimer*>(QStringLiteral("AnimationTimer"))->stop();
  bool animated = holiday.grab().save(QDir(output).filePath(QStringLiteral("vimo_holiday_still.png")));
  // Eight ticks are run, and grabs at ticks 3 and 6 are saved as vimo_holiday_3.png and
  // vimo_holiday_6.png.
  for (int tick = 1; tick <= 8; ++tick) {
    QMetaObject::invokeMethod(holiday.findChild<QTimer*>(QStringLiteral("AnimationTimer")), "timeout");
    if (tick == 3 || tick == 6)
      animated =
          holiday.grab().save(QDir(output).filePath(QStringLiteral("vimo_holiday_%1.png").arg(tick))) &&
          animated;
  }
  holiday.Cmd_inställningar_Click();
  animated = holiday.grab().save(QDir(output).filePath(QStringLiteral("vimo_holiday_panel.png"))) && animated;
  // The exit code is 0 only when the folded, unfolded and every holiday grab were saved.
  return folded && unfolded && animated ? 0 : 1;
}
