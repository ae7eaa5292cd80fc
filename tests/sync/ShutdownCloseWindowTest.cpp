// The upload window `Vimo_close` itself, offscreen: its texts and its refusal to be closed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>

#include "common/Windows1252.h"
#include "sync/ProgramValues.h"
#include "sync/windows/VimoCloseWindow.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/WindowChecks.h"

namespace {

// Each test gets a fresh window over its own ProgramValues, so a flag set in one test never
// reaches another.
class VimoCloseWindowTest : public ::testing::Test {
 protected:
  // Returns null when no QLabel child has that object name, which is why the tests assert non-null
  // before reading a label.
  QLabel* Label(const char* name) { return window.findChild<QLabel*>(QString::fromUtf8(name)); }

  ProgramValues values;
  // Members are built in declaration order, so values already exists when the window is
  // constructed with it.
  VimoCloseWindow window{values};
};

TEST_F(VimoCloseWindowTest, CarriesItsCaptionAndLabels) {
  EXPECT_EQ(window.objectName(), "Vimo_close");
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Laddar upp Vimos hjärna..."));

  ASSERT_NE(Label("Label1"), nullptr);
  ASSERT_NE(Label("Label3"), nullptr);
  ASSERT_NE(Label("Label4"), nullptr);
  EXPECT_EQ(Label("Label1")->text(), QString::fromUtf8("Vimo laddar upp allt nytt han lärt sig!"));
  EXPECT_EQ(Label("Label3")->text(), QString::fromUtf8("VAR GOD VÄNTA!"));
  EXPECT_EQ(Label("Label4")->text(), QString::fromUtf8("TRYCK INGENSTANS!"));

  // Only the shade is pinned, not an exact colour: for example green 128 passes, while 0 or 160
  // fails.
  const QColor darkGreen = Label("Label1")->palette().color(QPalette::WindowText);
  EXPECT_EQ(darkGreen.red(), 0);
  EXPECT_GT(darkGreen.green(), 0);
  EXPECT_LT(darkGreen.green(), 160);
  EXPECT_EQ(Label("Label3")->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(Label("Label4")->palette().color(QPalette::WindowText), QColor(Qt::red));
  // The "wait" line must be drawn in a larger font than the "press nowhere" line.
  EXPECT_GT(Label("Label3")->font().pointSize(), Label("Label4")->font().pointSize());

  ASSERT_NE(Label("Image1"), nullptr);
  EXPECT_FALSE(Label("Image1")->pixmap().isNull());
  EXPECT_NE(window.findChild<QWidget*>("Line1"), nullptr);
}

TEST_F(VimoCloseWindowTest, OpensCentredAndRefusesToCloseUntilItMay) {
  window.Show();
  ASSERT_TRUE(window.isVisible());
  EXPECT_LE(vimo_test::DistanceFromScreenCentre(window), 2);

  // While CloseWindowMayClose is false, both the program's Close and Qt's close leave the window
  // showing.
  window.Close();
  EXPECT_TRUE(window.isVisible());
  window.close();  // the user's close button takes the same road
  EXPECT_TRUE(window.isVisible());

  values.CloseWindowMayClose = true;
  window.Close();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(VimoCloseWindowTest, PrintsLinesBelowEachOtherAndStartsEmptyWhenShownAgain) {
  window.Show();
  window.PrintLine("Connecting...");
  // The line is passed through W, and it must read back as the same UTF-8 text.
  window.PrintLine(W("Error: !Något gick fel"));
  ASSERT_EQ(window.PrintedLines().size(), 2);
  EXPECT_EQ(window.PrintedLines()[0], "Connecting...");
  EXPECT_EQ(window.PrintedLines()[1], QString::fromUtf8("Error: !Något gick fel"));

  // Drawn in their own region, with their Swedish letters, and never under a label.
  const auto* lines = window.findChild<QPlainTextEdit*>("StatusLines");
  EXPECT_EQ(lines->toPlainText(), QString::fromUtf8("Connecting...\nError: !Något gick fel"));
  // An empty result means no control overlaps the status area.
  EXPECT_EQ(vimo_test::ControlsOver(window, *lines), "");

  // The flag has to be set first, or the window would stay open and the reset on Show would not be
  // tested.
  values.CloseWindowMayClose = true;
  window.Close();
  window.Show();
  EXPECT_TRUE(window.PrintedLines().isEmpty());
  EXPECT_TRUE(lines->toPlainText().isEmpty());
}

}  // namespace
