// The holiday animation as the main window shows it: set-up at load, ticks into Picture1, the
// check box, and days without a holiday or without a usable image.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "sync/ProgramValues.h"
#include "tests/gif/GifStreams.h"
#include "tests/support/ChatDoubles.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/SyncTestFiles.h"
#include "ui/Scene.h"
#include "ui/VimoWindow.h"

namespace {

// Pixel colours of the three-frame test animation as Expected rebuilds them; kBlue serves only as
// the key colour that the box's own colour must differ from.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// "" when the two pictures hold the same pixels, else where they first differ.
std::string FirstDifference(const QImage& shown, const QImage& expected) {
  // Only the low 24 bits are compared, so a difference in alpha alone never counts. The first
  // mismatch is reported in row order, for example "pixel 2,1".
  if (shown.size() != expected.size()) return "size differs";
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if ((shown.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF))
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
  return "";
}

class VimoWindowAnimationTest : public ::testing::Test {
 protected:
  // The window reads the image from Data/vimo_special.gif under the program folder, and the folder
  // starts empty, so Data is created first.
  void WriteHolidayImage(const vimo::test::Bytes& bytes) {
    std::filesystem::create_directories(folder_.path() / "Data");
    vimo::test::WriteFile(folder_.path() / "Data" / "vimo_special.gif", bytes);
  }

  // A fractional interval such as 100.5 ends up as a 100 ms timer. Calling Open again replaces
  // window_, which destroys the previous window.
  void Open(bool holiday, float interval = 100.5f) {
    values_.HolidayToday = holiday;
    values_.HolidayAnimationInterval = interval;
    // Each voice the window asks for is a new RecordingVoice writing into the shared speech_ log.
    window_ = std::make_unique<VimoWindow>(VimoWindowServices{
        values_, folder_.path(), &waiter_, &pump_, &random_, &clock_,
        [this]() -> std::unique_ptr<SpeechVoice> { return std::make_unique<RecordingVoice>(speech_); }});
  }

  QLabel* Picture() const { return window_->findChild<QLabel*>(QStringLiteral("Picture1")); }
  QTimer* Timer() const { return window_->findChild<QTimer*>(QStringLiteral("AnimationTimer")); }
  QCheckBox* Check() const { return window_->findChild<QCheckBox*>(QStringLiteral("Chk_animation")); }
  QImage Shown() const { return Picture()->pixmap().toImage(); }

  // Emits timeout through the meta-object system, so frames advance at once whatever the interval
  // is; a failed invocation fails the test.
  void Tick() { ASSERT_TRUE(QMetaObject::invokeMethod(Timer(), "timeout")); }

  // The whole box as frame `frame` (1..3) of the three-frame animation leaves it: its own colour wherever the
  // frame is transparent or has no pixels.
  QImage Expected(int frame) const {
    // Starts from the label's size filled with its own window colour, so anything the frame leaves
    // uncovered must show that colour.
    QImage box(Picture()->size(), QImage::Format_RGB32);
    box.fill(Picture()->palette().color(QPalette::Window));
    // Frames build on one another: frame 1 is a 5 x 4 red block at x 1..5, y 0..3; frame 2 adds
    // green at 2,1; frame 3 also adds black at 3,2.
    for (int y = 0; y < 4; ++y)
      for (int x = 1; x < 6; ++x) box.setPixel(x, y, kRed);
    if (frame >= 2) box.setPixel(2, 1, kGreen);
    if (frame == 3) box.setPixel(3, 2, kBlack);
    return box;
  }

  TempFolder folder_{"vimo_ui"};
  ProgramValues values_;
  SpeechLog speech_;
  RecordingWaiter waiter_;
  RecordingPump pump_;
  ScriptedRandom random_;
  FixedClock clock_;
  std::unique_ptr<VimoWindow> window_;
};

TEST_F(VimoWindowAnimationTest, HolidayStartsTheTimerChecksTheBoxAndShowsTheFirstFrame) {
  WriteHolidayImage(vimo::test::ThreeFrameAnimation());
  Open(true, 100.5f);

  EXPECT_TRUE(Timer()->isActive());
  // 100.5 from Open, taken as 100.
  EXPECT_EQ(Timer()->interval(), 100);
  EXPECT_TRUE(Check()->isEnabled());
  EXPECT_EQ(Check()->checkState(), Qt::Checked);
  // Set up, the box toggles between on and off only.
  EXPECT_FALSE(Check()->isTristate());
  // The first frame is already drawn at load, before any tick.
  EXPECT_EQ(FirstDifference(Shown(), Expected(1)), "");
  EXPECT_NE(Picture()->palette().color(QPalette::Window).rgb() & 0xFFFFFF, kBlue & 0xFFFFFF)
      << "the box's colour must differ from the key colour for these checks to mean anything";
}

TEST_F(VimoWindowAnimationTest, TicksShowTheFramesInTurnUnderTheTextsAndButtons) {
  WriteHolidayImage(vimo::test::ThreeFrameAnimation());
  Open(true);

  // The still at load and the first tick both show frame 1; the fourth tick wraps back to frame 1,
  // after which FrameIndex reads 1.
  for (const int frame : {1, 2, 3, 1}) {
    SCOPED_TRACE(frame);
    Tick();
    EXPECT_EQ(FirstDifference(Shown(), Expected(frame)), "");
  }
  EXPECT_EQ(window_->Animation().FrameIndex(), 1);

  const QObjectList& siblings = window_->children();
  for (const char* name : {"Svar", "Medd", "Ändra", "Ändraflagga", "Cmd_Uppdatera", "Cmd_inställningar"}) {
    SCOPED_TRACE(name);
    // Qt paints later siblings above earlier ones, so each text and button must come after
    // Picture1 in the child list to stay on top of the animation.
    EXPECT_GT(siblings.indexOf(window_->findChild<QWidget*>(QString::fromUtf8(name))),
              siblings.indexOf(Picture()));
  }
}

TEST_F(VimoWindowAnimationTest, UncheckingStopsTheTimerAndCheckingResumesWithTheNextFrame) {
  WriteHolidayImage(vimo::test::ThreeFrameAnimation());
  Open(true);
  Tick();
  // Two ticks leave frame 2 on show.
  Tick();

  Check()->click();
  EXPECT_EQ(Check()->checkState(), Qt::Unchecked);
  EXPECT_FALSE(Timer()->isActive());
  // Stopping draws nothing more: frame 2 stays.
  EXPECT_EQ(FirstDifference(Shown(), Expected(2)), "");

  Check()->click();
  EXPECT_EQ(Check()->checkState(), Qt::Checked);
  EXPECT_TRUE(Timer()->isActive());
  Tick();
  // Resuming continues from where the animation stopped, showing frame 3 rather than restarting at
  // frame 1.
  EXPECT_EQ(FirstDifference(Shown(), Expected(3)), "");
}

TEST_F(VimoWindowAnimationTest, WithoutAHolidayTheSceneStaysAndTheAnimationIsOff) {
  WriteHolidayImage(vimo::test::ThreeFrameAnimation());
  Open(false);

  EXPECT_FALSE(Timer()->isActive());
  EXPECT_FALSE(Check()->isEnabled());
  EXPECT_TRUE(Check()->isTristate());
  EXPECT_EQ(Check()->checkState(), Qt::PartiallyChecked);
  // Without a holiday the picture is exactly the built-in scene, and the box sits disabled in its
  // third, partial state.
  EXPECT_EQ(FirstDifference(Shown(), BuiltInScene()), "");
}

TEST_F(VimoWindowAnimationTest, AMissingOrBrokenImageOnAHolidayDrawsNothing) {
  const vimo::test::Bytes whole = vimo::test::ThreeFrameAnimation();
  struct Case {
    const char* name;
    std::optional<vimo::test::Bytes> bytes;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"not a gif", vimo::test::Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"cut in the first frame", vimo::test::Bytes(whole.begin(), whole.begin() + 30)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Data is removed for every case so that no earlier image is left behind; the missing case
    // writes nothing at all.
    std::filesystem::remove_all(folder_.path() / "Data");
    if (test.bytes) WriteHolidayImage(*test.bytes);
    Open(true);
    // On a holiday the timer runs even when no usable image exists.
    EXPECT_TRUE(Timer()->isActive());
    // No still could be made, so the scene stays until the first tick empties the box.
    EXPECT_EQ(FirstDifference(Shown(), BuiltInScene()), "");
    Tick();
    Tick();
    EXPECT_TRUE(Picture()->pixmap().isNull());
    // The two ticks empty the box and leave FrameIndex at 0, since no frame could be decoded.
    EXPECT_EQ(window_->Animation().FrameIndex(), 0);
  }
}

}  // namespace
