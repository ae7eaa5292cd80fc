/*
 * Exercises the main chat window offscreen against fakes: its control layout and starting state,
 * typing to the chat engine, teaching and correcting answers, folding the settings panel out and
 * in, the speech and random-talk switches, fitting long replies into the bubble, the flag text and
 * the product web strip. Each test calls Open, which builds a fresh VimoWindow over a temporary
 * folder together with a recording waiter, pump, random source and clock and a voice factory.
 * brain.txt and medd.txt are written before Open because the window reads them when it is
 * constructed. Key presses are sent as events carrying their text, so non-ASCII letters reach the
 * input box as a keyboard would deliver them.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <memory>

#include "chat/ChatEngine.h"
#include "common/QtPlatform.h"
#include "common/Settings.h"
#include "common/Windows1252.h"
#include "sync/ProgramValues.h"
#include "tests/support/ChatDoubles.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/SyncTestFiles.h"
#include "tests/support/WindowChecks.h"
#include "ui/ClickableLabel.h"
#include "ui/VimoWindow.h"
#include "ui/WebPageStrip.h"

#ifdef VIMO_TEST_WITH_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <csignal>
#endif

namespace {

// The lone carriage return of the prompt is shown as a line break.
const std::string kTeachingPromptStart =
    W("Jag vet inte vad man svarar på det...") + "\n" + W("Hur tycker du att jag ska svara på: '");

class VimoWindowTest : public ::testing::Test {
 protected:
  // Replaces any earlier window, so a test can call Open again after changing files; the old
  // window is destroyed first, before the new one loads.
  void Open() {
    window_ =
        std::make_unique<VimoWindow>(VimoWindowServices{values_, folder_.path(), &waiter_, &pump_, &random_,
                                                        &clock_, [this]() -> std::unique_ptr<SpeechVoice> {
                                                          // voiceAvailable_ is read when the window asks for a
                                                          // voice, so tests set it before Open to load with no
                                                          // voice at all.
                                                          if (!voiceAvailable_) return nullptr;
                                                          return std::make_unique<RecordingVoice>(speech_);
                                                        }});
  }

  template <class Control = QWidget>
  Control* Find(const char* name) const {
    return window_->findChild<Control*>(QString::fromUtf8(name));
  }

  QLineEdit* Input() const { return Find<QLineEdit>("meddelande"); }
  QString Reply() const { return Find<QLabel>("Svar")->text(); }
  QString FlagText() const { return Find<QLabel>("Medd")->text(); }
  QPushButton* SettingsButton() const { return Find<QPushButton>("Cmd_inställningar"); }

  // Types each character as a key press carrying it, as a keyboard layout with the letter does;
  // QTest's own helpers know only ASCII.
  void Type(const QString& text) {
    for (const QChar character : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
      QApplication::sendEvent(Input(), &press);
    }
  }

  // Return goes through QTest rather than Type, so it arrives as a real Key_Return press that the
  // window treats as submitting the line.
  void TypeLine(const QString& text) {
    Type(text);
    QTest::keyClick(Input(), Qt::Key_Return);
  }

  // Emitting timeout directly runs one random-talk tick without waiting out the timer's 20-second
  // interval.
  void TickRandomTalk() {
    ASSERT_TRUE(QMetaObject::invokeMethod(Find<QTimer>("Timer_Vimopratslump"), "timeout"));
  }

  TempFolder folder_{"vimo_ui"};
  ProgramValues values_;
  SpeechLog speech_;
  bool voiceAvailable_ = true;
  RecordingWaiter waiter_;
  RecordingPump pump_;
  ScriptedRandom random_;
  FixedClock clock_;
  std::unique_ptr<VimoWindow> window_;
};

// What each control must look like when the window has just loaded. Positions are twips / 15, in
// the window's coordinates for the settings panel's own controls and in Frame1's for its controls;
// a size of 0 x 0 means the control was only given a position and sizes itself to its text.
struct ExpectedControl {
  // Object name, looked up with findChild.
  const char* name;
  // Class name checked with inherits, so a subclass of the named kind also passes.
  const char* kind;
  // Object name of the control's parent widget.
  const char* parent;
  QRect geometry;
  // nullptr means the caption is not checked, used for sliders, the frame and the web strip.
  const char* text;
  bool enabled;
};

// Each row's numbers are the designed twips divided by 15; for example "Ändra" at x 400 was placed
// at 6000 twips.
const ExpectedControl kExpectedControls[] = {
    {"Picture1", "QLabel", "Vimo", {0, 0, 603, 202}, "", true},
    {"meddelande", "QLineEdit", "Vimo", {0, 208, 609, 49}, "", true},
    {"Svar", "QLabel", "Vimo", {376, 32, 185, 65}, "", true},
    {"Ändra", "QPushButton", "Vimo", {400, 120, 137, 17}, "Ändra detta svar!", false},
    {"Medd", "QLabel", "Vimo", {27, 10, 153, 113}, "", true},
    {"Label11", "QLabel", "Vimo", {24, 128, 32, 17}, "Tryck:", true},
    {"Flaggmeddelande_Knapp", "ClickableLabel", "Vimo", {56, 128, 65, 17}, "Användare", true},
    {"Adminmeddelande_Knapp", "ClickableLabel", "Vimo", {120, 128, 65, 17}, "Admin", true},
    {"Ändraflagga", "QPushButton", "Vimo", {32, 152, 137, 17}, "Ändra denna text!", false},
    {"Cmd_Uppdatera", "QPushButton", "Vimo", {40, 176, 121, 17}, "Uppdatera meddelande!", false},
    {"WebBrowser1", "QWidget", "Vimo", {0, 257, 526, 89}, nullptr, true},
    {"Cmd_inställningar", "QPushButton", "Vimo", {528, 328, 81, 17}, "Inställningar >>", true},
    {"Label3", "QLabel", "SettingsPanel", {616, 0, 65, 33}, "Vimo", true},
    {"Label4", "QLabel", "SettingsPanel", {640, 32, 73, 25}, "Inställningar", true},
    {"Label5", "QLabel", "SettingsPanel", {616, 64, 0, 0}, "Tal", true},
    {"Label6", "QLabel", "SettingsPanel", {616, 96, 0, 0}, "På/Av:", true},
    {"Chk_tal", "QCheckBox", "SettingsPanel", {656, 96, 17, 17}, "", true},
    {"Label7", "QLabel", "SettingsPanel", {616, 120, 0, 0}, "Hastighet:", true},
    {"Tal_hastighet", "QSlider", "SettingsPanel", {616, 136, 89, 17}, nullptr, true},
    {"Frame1", "QGroupBox", "SettingsPanel", {609, 168, 105, 179}, nullptr, true},
    {"Label8", "QLabel", "Frame1", {8, 8, 0, 0}, "Slumpprat", true},
    {"Label9", "QLabel", "Frame1", {8, 40, 0, 0}, "På/Av:", true},
    {"Chk_slumpprat", "QCheckBox", "Frame1", {48, 40, 17, 17}, "", true},
    {"Label10", "QLabel", "Frame1", {8, 64, 0, 0}, "Frekvens:", true},
    {"Slumpprat_Frekvens", "QSlider", "Frame1", {8, 80, 89, 17}, nullptr, true},
    {"Label2", "QLabel", "Frame1", {8, 96, 0, 0}, "Sällan             Ofta", true},
    {"Bhajs", "QLabel", "Frame1", {8, 128, 0, 0}, "Animation", true},
    {"Label1", "QLabel", "Frame1", {8, 152, 0, 0}, "På/Av:", true},
    {"Chk_animation", "QCheckBox", "Frame1", {48, 152, 17, 17}, "", false},
};

// QLabel is tried first, then any button kind, then a line edit; every other widget gives an empty
// string, which is harmless because rows for such widgets carry a null text.
QString TextOf(const QWidget* control) {
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  return {};
}

TEST_F(VimoWindowTest, EveryControlHasItsNameKindPlaceCaptionAndState) {
  // Two empty lines give the flag label a file to load from, so Medd is checked empty after a real
  // load.
  WriteBytes(folder_ / "medd.txt", "\r\n\r\n");
  Open();
  for (const ExpectedControl& expected : kExpectedControls) {
    SCOPED_TRACE(expected.name);
    const QWidget* control = Find(expected.name);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->inherits(expected.kind)) << control->metaObject()->className();
    EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf8(expected.parent));
    QRect place = control->geometry();
    // The settings panel's children are shifted into window coordinates to match the table, while
    // Frame1's children stay relative to Frame1.
    if (control->parentWidget()->objectName() == "SettingsPanel")
      place.translate(control->parentWidget()->pos());
    // A 0 x 0 row is empty, so only its top-left corner is compared and the control must have
    // sized itself to something non-empty.
    if (expected.geometry.isEmpty()) {
      EXPECT_EQ(place.topLeft(), expected.geometry.topLeft());
      EXPECT_FALSE(control->size().isEmpty());
    } else {
      EXPECT_EQ(place, expected.geometry);
    }
    if (expected.text != nullptr) {
      EXPECT_EQ(TextOf(control), QString::fromUtf8(expected.text));
    }
    EXPECT_EQ(control->isEnabled(), expected.enabled);
  }
  // The five lines are checked only for existence as frames.
  for (const char* line : {"Line1", "Line2", "Line3", "Line4", "Line5"}) {
    EXPECT_NE(Find<QFrame>(line), nullptr) << line;
  }
}

TEST_F(VimoWindowTest, WindowStartsFoldedInWithItsClientArea) {
  Open();
  EXPECT_EQ(window_->objectName(), QStringLiteral("Vimo"));
  // Folded in, the window's client area is 609 x 346; folded out it widens to 716.
  EXPECT_EQ(window_->size(), QSize(609, 346));
  EXPECT_EQ(window_->OuterWidthTwips(), VimoWindow::kFoldedInOuterWidth);
  // Folded in, the settings panel lies wholly outside the client area.
  EXPECT_GE(Find("SettingsPanel")->x(), window_->width());
}

TEST_F(VimoWindowTest, SwitchesSlidersAndTimersStartAsDesigned) {
  Open();
  // Both sliders allow 1 to 3 in single steps and start in the middle, at 2.
  for (const char* name : {"Tal_hastighet", "Slumpprat_Frekvens"}) {
    SCOPED_TRACE(name);
    const auto* slider = Find<QSlider>(name);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 3);
    EXPECT_EQ(slider->singleStep(), 1);
    EXPECT_EQ(slider->pageStep(), 1);
    EXPECT_EQ(slider->value(), 2);
  }
  EXPECT_TRUE(Find<QCheckBox>("Chk_tal")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("Chk_slumpprat")->isChecked());
  const auto* animation = Find<QCheckBox>("Chk_animation");
  // The animation switch starts half-checked; the control table also shows it disabled.
  EXPECT_TRUE(animation->isTristate());
  EXPECT_EQ(animation->checkState(), Qt::PartiallyChecked);

  const auto* randomTalk = Find<QTimer>("Timer_Vimopratslump");
  ASSERT_NE(randomTalk, nullptr);
  // At the default frequency of 2 the random-talk interval is 20000 ms; the random-talk test below
  // shows frequency 3 giving 7500.
  EXPECT_EQ(randomTalk->interval(), 20000);
  EXPECT_TRUE(randomTalk->isActive());
  const auto* animationTimer = Find<QTimer>("AnimationTimer");
  ASSERT_NE(animationTimer, nullptr);
  EXPECT_FALSE(animationTimer->isActive());
}

TEST_F(VimoWindowTest, TextsAndPictureLookAsDesigned) {
  Open();
  const QFont inputFont = Input()->font();
  EXPECT_EQ(inputFont.family(), QStringLiteral("Arial"));
  EXPECT_EQ(inputFont.pointSize(), 12);

  // Reply and flag text lie transparently on the picture, above it, and wrap.
  for (const char* name : {"Svar", "Medd"}) {
    SCOPED_TRACE(name);
    const auto* label = Find<QLabel>(name);
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    const QObjectList& siblings = window_->children();
    // Child order is stacking order, so a later index means the label is painted over Picture1.
    EXPECT_GT(siblings.indexOf(label), siblings.indexOf(Find("Picture1")));
  }
  const auto* picture = Find<QLabel>("Picture1");
  // The picture's pixmap has the same 603 x 202 size as its label.
  EXPECT_EQ(picture->pixmap().size(), QSize(603, 202));

  // At load the admin tab is the selected one, which is why the flag shows the admin's line.
  EXPECT_EQ(Find<ClickableLabel>("Adminmeddelande_Knapp")->Background(), QColor(255, 0, 0));
  EXPECT_EQ(Find<ClickableLabel>("Flaggmeddelande_Knapp")->Background(), QColor(255, 255, 255));

  // "Tryck:" is wholly drawn and ends short of the first tab.
  const auto* tabsCaption = Find<QLabel>("Label11");
  // The text's extent is measured inside the label's contents and then moved into parent
  // coordinates so that it can be compared with geometry().
  const QRect captionText =
      QFontMetrics(tabsCaption->font())
          .boundingRect(tabsCaption->contentsRect(), tabsCaption->alignment(), tabsCaption->text())
          .translated(tabsCaption->pos());
  EXPECT_TRUE(tabsCaption->geometry().contains(captionText)) << captionText.x() << "," << captionText.width();
  // At least 3 pixels must separate the caption's last glyph from the first tab.
  EXPECT_LE(captionText.right() + 3, Find("Flaggmeddelande_Knapp")->x());
}

TEST_F(VimoWindowTest, ProductPageIsShownInTheStripOrAsALinkToIt) {
  const QString address = QString::fromStdString("http://" + ProductWebAddress());
  Open();
  // The inner view exists only when the strip managed to create a browser; otherwise the strip
  // holds a link label.
  const QWidget* view = Find("WebBrowser1")->findChild<QWidget*>(QStringLiteral("WebBrowser1_view"));
#ifdef VIMO_TEST_WITH_WEBENGINE
  ASSERT_NE(view, nullptr) << "built with Qt WebEngine, but the strip fell back to the link";
  EXPECT_EQ(view->property("url").toUrl().toString(), address);
  EXPECT_FALSE(qobject_cast<const QWebEngineView*>(view)->settings()->testAttribute(
      QWebEngineSettings::JavascriptEnabled))
      << "a page in clear text runs no script";
#else
  EXPECT_EQ(view, nullptr);
#endif

#ifdef VIMO_TEST_WITH_WEBENGINE
  {
    SCOPED_TRACE("the page cannot be loaded");
    auto* strip = Find<WebPageStrip>("WebBrowser1");
    // Nothing answers on port 1, so the load fails and the strip must fall back to a link that
    // names the failed address.
    strip->Navigate(QUrl(QStringLiteral("http://127.0.0.1:1")));  // nothing listens there
    ASSERT_TRUE(QTest::qWaitFor([strip] { return !strip->ShowsBrowser(); }, 30000));
    const auto* link = strip->findChild<QLabel*>(QStringLiteral("WebBrowser1_link"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains(QStringLiteral("http://127.0.0.1:1"))) << link->text().toStdString();
  }
  // A fresh window is opened because the previous strip has already switched to its link.
  Open();
  {
    SCOPED_TRACE("the page's process dies");
    auto* strip = Find<WebPageStrip>("WebBrowser1");
    auto* browser = strip->findChild<QWebEngineView*>();
    strip->Navigate(QUrl(QStringLiteral("data:text/html,<p>hej</p>")));
    // The kill is sent only once the page's render process exists; its death must also make the
    // strip fall back to the link.
    ASSERT_TRUE(QTest::qWaitFor([browser] { return browser->page()->renderProcessPid() > 0; }, 30000));
    ::kill(static_cast<pid_t>(browser->page()->renderProcessPid()), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([strip] { return !strip->ShowsBrowser(); }, 30000));
    EXPECT_NE(strip->findChild<QLabel*>(QStringLiteral("WebBrowser1_link")), nullptr);
  }
#endif

  // Only the product's own site stays in the strip.
  const QUrl product(QStringLiteral("http://vimo.example"));
  // Only plain http on the default port of the product's host stays in the strip: scheme and host
  // match regardless of case and an explicit :80 equals the default, while https, port 8080,
  // another host and a file URL are all refused.
  const std::pair<const char*, bool> sites[] = {
      {"http://vimo.example/om", true}, {"HTTP://VIMO.EXAMPLE:80/", true},
      {"https://vimo.example/", false}, {"http://vimo.example:8080/", false},
      {"http://ond.example/", false},   {"file:///etc/passwd", false}};
  for (const auto& [url, stays] : sites)
    EXPECT_EQ(WebPageStrip::IsProductSite(product, QUrl(url)), stays) << url;

  // Where the browser cannot start, the strip is a link to the page, and says why.
  const QByteArray helper = qgetenv("QTWEBENGINEPROCESS_PATH");
  // Pointing the helper path at a file that does not exist stops the browser from starting; stderr
  // is captured because the strip reports the reason there.
  qputenv("QTWEBENGINEPROCESS_PATH", folder_.path().string().c_str() + QByteArray("/missing"));
  ::testing::internal::CaptureStderr();
  Open();
  const std::string said = ::testing::internal::GetCapturedStderr();
  qunsetenv("QTWEBENGINEPROCESS_PATH");
  // qgetenv returns a null array when the variable was unset, so the earlier value is put back
  // only if there was one.
  if (!helper.isNull()) qputenv("QTWEBENGINEPROCESS_PATH", helper);
  const auto* link = Find("WebBrowser1")->findChild<QLabel*>(QStringLiteral("WebBrowser1_link"));
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->text().contains(address)) << link->text().toStdString();
  EXPECT_TRUE(link->openExternalLinks());
  // The link fills the strip only once the window has been shown and laid out.
  window_->show();
  EXPECT_EQ(link->geometry(), Find("WebBrowser1")->rect());
#ifdef VIMO_TEST_WITH_WEBENGINE
  EXPECT_NE(said.find("QtWebEngineProcess is missing"), std::string::npos) << said;
#endif
}

TEST_F(VimoWindowTest, EnterAnswersFromTheBrainAndSpeaks) {
  // The brain stores "hej| vimo" for a typed "Hej, Vimo": the engine's last question is
  // lowercased, with the comma held as "|".
  WriteBytes(folder_ / "brain.txt", W("\r\n*\r\nhej| vimo\r\nhej på dig!\r\n"));
  Open();
  TypeLine(QStringLiteral("Hej, Vimo"));

  EXPECT_EQ(Reply(), QStringLiteral("hej på dig!"));
  EXPECT_TRUE(Input()->text().isEmpty());
  EXPECT_TRUE(Find<QPushButton>("Ändra")->isEnabled());
  EXPECT_EQ(window_->Engine().LastQuestion(), "hej| vimo");
  ASSERT_EQ(speech_.spoken.size(), 1u);
  // The reply is spoken asynchronously exactly once, at rate 2 for the slider's starting value of
  // 2; the speech-switch test shows value 3 giving rate 6.
  EXPECT_EQ(speech_.spoken[0], std::make_pair(W("hej på dig!"), SpeechVoice::kSpeakAsync));
  ASSERT_EQ(speech_.rates.size(), 1u);
  EXPECT_EQ(speech_.rates[0], 2);
  // The typing effect waited 10 ms per character, without a real wait.
  EXPECT_EQ(waiter_.Total(), 10 * static_cast<long long>(W("hej på dig!").size()));
}

// Control+Return must not submit the line; only plain Return or the keypad's Enter does.
TEST_F(VimoWindowTest, OnlyEnterReachesTheEngine) {
  WriteBytes(folder_ / "brain.txt", W("\r\n*\r\nhej\r\nhej på dig!\r\n"));
  Open();
  QTest::keyClicks(Input(), QStringLiteral("Hej"));
  // Backspace edits the box normally, leaving "He", and no reply appears.
  QTest::keyClick(Input(), Qt::Key_Backspace);
  QTest::keyClick(Input(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Input()->text(), QStringLiteral("He"));
  EXPECT_TRUE(Reply().isEmpty());

  QTest::keyClicks(Input(), QStringLiteral("j"));
  QTest::keyClick(Input(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Reply(), QStringLiteral("hej på dig!"));
}

// An unknown line switches the engine to teach mode with a prompt quoting the lowercased question;
// the next line is stored as its answer and appended to brain.txt as a new record, with the comma
// again held as "|".
TEST_F(VimoWindowTest, UnknownLineIsTaughtThroughTheWindow) {
  WriteBytes(folder_ / "brain.txt", W("\r\n*\r\nhej\r\nhej på dig!\r\n"));
  Open();
  TypeLine(QStringLiteral("Vem är bäst, då?"));
  EXPECT_EQ(FromQString(Reply()), kTeachingPromptStart + W("vem är bäst, då?'?"));
  EXPECT_TRUE(window_->Engine().TeachMode());
  EXPECT_FALSE(Find<QPushButton>("Ändra")->isEnabled());

  TypeLine(QStringLiteral("Du förstås"));
  EXPECT_EQ(FromQString(Reply()), W("Tack så mycket! Nu vet jag det."));
  EXPECT_EQ(ReadBytes(folder_ / "brain.txt"),
            W("\r\n*\r\nhej\r\nhej på dig!\r\n\r\n*\r\nvem är bäst| då?\r\ndu förstås\r\n"));

  // The answer typed, key by key, while the bot still types its request, is a line of its own.
  bool typedAhead = false;
  // The pump hook runs while the bot is still typing its request; the flag lets it type the answer
  // only once, since that TypeLine makes the bot type again and pump again.
  pump_.hook = [&] {
    if (typedAhead) return;
    typedAhead = true;
    TypeLine(QStringLiteral("det gjorde min farfar"));
  };
  TypeLine(QStringLiteral("vem byggde tornet i byn"));
  pump_.hook = nullptr;
  // The line typed ahead was taken as the lesson's answer rather than lost or treated as a
  // question.
  EXPECT_EQ(window_->Engine().Brain().FindAnswer(W("vem byggde tornet i byn")), "det gjorde min farfar");

  // Escape ends the wait for a lesson; the next line is a question again.
  TypeLine(QStringLiteral("okänd"));
  // Escape leaves teach mode without storing anything, so the next line is answered from the brain
  // and "okänd" stays unknown.
  QTest::keyClick(Input(), Qt::Key_Escape);
  EXPECT_EQ(FromQString(Reply()), W("Okej, då glömmer vi det."));
  EXPECT_FALSE(window_->Engine().TeachMode());
  TypeLine(QStringLiteral("hej"));
  EXPECT_EQ(Reply(), QStringLiteral("hej på dig!"));
  EXPECT_EQ(window_->Engine().Brain().FindAnswer(W("okänd")), std::nullopt);
  Input()->setText(QStringLiteral("halv rad"));
  // Any key other than Enter and Escape returns false and leaves the box's text untouched.
  EXPECT_FALSE(window_->meddelande_KeyPress('a')) << "only Enter and Escape do anything";
  EXPECT_EQ(Input()->text(), QStringLiteral("halv rad"));
}

TEST_F(VimoWindowTest, CharactersOutsideWindows1252ReachTheEngineAsQuestionMarks) {
  WriteBytes(folder_ / "brain.txt", W("\r\n*\r\nhej\r\nhej på dig!\r\n"));
  Open();
  // U+2603 has no Windows-1252 code, so it reaches the engine as "?", while "ö" passes through.
  TypeLine(QString::fromUtf8("snö\u2603man"));
  EXPECT_EQ(window_->Engine().LastQuestion(), W("snö?man"));
}

TEST_F(VimoWindowTest, TheBrainIsIndexedAtLoadAndItsNearTableWhileIdle) {
  // The brain is three idle slices long, so the table needs several idle runs; the lookup index
  // exists as soon as Open returns.
  WriteBytes(folder_ / "brain.txt", BrainText(3 * static_cast<int>(BrainStore::kIdleSliceRecords)));
  Open();
  BrainStore& store = window_->Engine().Brain();
  EXPECT_GT(store.IndexBytes(), 0u);
  const auto* timer = Find<QTimer>("brainIndexTimer");
  ASSERT_NE(timer, nullptr);
  // The test waits for the index timer's interval to become positive before expecting the idle
  // work to be finished.
  EXPECT_TRUE(QTest::qWaitFor([&] { return timer->interval() > 0; }, 10000));
  EXPECT_FALSE(store.IndexInIdleTime()) << "the idle slices finished the table";
}

TEST_F(VimoWindowTest, CorrectButtonReplacesTheLastAnswer) {
  // After a correction the file is the single record with the new answer in place of the old one.
  WriteBytes(folder_ / "brain.txt", W("*\r\nhej\r\nhej på dig!\r\n"));
  Open();
  TypeLine(QStringLiteral("hej"));
  QTest::mouseClick(Find<QPushButton>("Ändra"), Qt::LeftButton);
  EXPECT_TRUE(window_->Engine().CorrectMode());
  TypeLine(QStringLiteral("tjena"));
  EXPECT_FALSE(window_->Engine().CorrectMode());
  EXPECT_EQ(ReadBytes(folder_ / "brain.txt"), "*\r\nhej\r\ntjena\r\n");
}

TEST_F(VimoWindowTest, TwoSettingsClicksFoldOutAndBackIn) {
  Open();
  window_->show();
  QTest::mouseClick(SettingsButton(), Qt::LeftButton);
  EXPECT_EQ(window_->OuterWidthTwips(), VimoWindow::kFoldedOutOuterWidth);
  // Folding out widens the client area from 609 to 716 and flips the arrows in the button's
  // caption.
  EXPECT_EQ(window_->width(), 716);
  EXPECT_EQ(SettingsButton()->text(), QStringLiteral("Inställningar <<"));
  // Folded out, the whole panel is inside the client area.
  EXPECT_TRUE(window_->rect().contains(Find("SettingsPanel")->geometry()));

  QTest::mouseClick(SettingsButton(), Qt::LeftButton);
  EXPECT_EQ(window_->OuterWidthTwips(), VimoWindow::kFoldedInOuterWidth);
  EXPECT_EQ(window_->width(), 609);
  EXPECT_EQ(SettingsButton()->text(), QStringLiteral("Inställningar >>"));
}

// Run also on a 1280-pixel screen at scale factor 2 (ctest's vimo_ui_tests_scale_factor_2), where the
// folded-out window is wider than the screen.
TEST_F(VimoWindowTest, OpensCentredAndKeepsItsPanelOnTheScreenAndThePageUncovered) {
  Open();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // The window opens within 2 pixels of the screen's centre, and ControlsOver's empty result means
  // no control lies over the web strip.
  EXPECT_LE(vimo_test::DistanceFromScreenCentre(*window_), 2);
  const QPoint before = window_->pos();
  EXPECT_EQ(vimo_test::ControlsOver(*window_, *Find("WebBrowser1")), "");

  QTest::mouseClick(SettingsButton(), Qt::LeftButton);
  EXPECT_EQ(vimo_test::ControlsOver(*window_, *Find("WebBrowser1")), "");
  const QWidget* panel = Find("SettingsPanel");
  EXPECT_FALSE(SettingsButton()->geometry().intersects(panel->geometry()));
  EXPECT_TRUE(window_->rect().contains(panel->geometry()));
  // Folded out, the whole panel must lie in the window and on the screen's available area, even on
  // the narrow scaled screen.
  EXPECT_TRUE(
      window_->screen()->availableGeometry().contains(QRect(panel->mapToGlobal(QPoint()), panel->size())));

  QTest::mouseClick(SettingsButton(), Qt::LeftButton);
  EXPECT_EQ(window_->width(), 609);
  // Folding back in restores both the 609 width and the position the window had before folding
  // out.
  EXPECT_EQ(window_->pos(), before);
}

TEST_F(VimoWindowTest, TypingGoesToTheInputBoxAfterAClickElsewhere) {
  Open();
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_TRUE(Input()->hasFocus());
  for (const char* name : {"Cmd_inställningar", "Chk_tal", "Tal_hastighet", "Chk_slumpprat"}) {
    QWidget* control = Find(name);
    // Clicking 4 pixels in from the left at mid-height lands inside each control's box, indicator
    // or slider track; after each click focus must return to the input box.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
    EXPECT_TRUE(Input()->hasFocus()) << name;
  }
  // The text goes to whatever holds focus, which must be the input box for "hej" to appear there.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hej"));
  EXPECT_EQ(Input()->text(), QStringLiteral("hej"));
}

TEST_F(VimoWindowTest, SizeIsFixedByTheFoldStateAlone) {
  Open();
  window_->show();
  for (const bool foldedOut : {false, true}) {
    SCOPED_TRACE(foldedOut ? "folded out" : "folded in");
    const QSize size(foldedOut ? 716 : 609, 346);
    // Neither a resize nor maximising changes the size; only the fold state sets it, and the
    // window offers no maximise button.
    window_->resize(1280, 600);
    EXPECT_EQ(window_->size(), size);
    window_->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->isMaximized(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(window_->size(), size);
    EXPECT_EQ(SettingsButton()->text(),
              foldedOut ? QStringLiteral("Inställningar <<") : QStringLiteral("Inställningar >>"));
    EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // This click toggles the fold for the next round, so after the two rounds the window is folded
    // in again.
    QTest::mouseClick(SettingsButton(), Qt::LeftButton);
  }
  // Maximising folded out did not turn the next click into a fold-out.
  EXPECT_EQ(window_->width(), 609);
  EXPECT_EQ(SettingsButton()->text(), QStringLiteral("Inställningar >>"));
}

TEST_F(VimoWindowTest, LongSentencesStayWhollyReadableInTheBubble) {
  Open();
  auto* bubble = Find<QLabel>("Svar");
  // The text fits when its word-wrapped extent lies within the bubble's contents rectangle.
  const auto fits = [bubble] {
    const QRect needed = QFontMetrics(bubble->font())
                             .boundingRect(bubble->contentsRect(),
                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, bubble->text());
    return bubble->contentsRect().contains(needed);
  };
  const auto prompt = [](const std::string& question) {
    // The prompt is built with a lone "\r"; shown turns it into "\n", as the label displays it,
    // for comparing the text and the tooltip.
    return W("Jag vet inte vad man svarar på det...") + "\r" + W("Hur tycker du att jag ska svara på: '") +
           question + "'?";
  };
  const auto shown = [](const std::string& text) {
    return ToQString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  };

  window_->SetReplyCaption("hej");
  EXPECT_EQ(bubble->text(), QStringLiteral("hej"));
  EXPECT_EQ(bubble->font().pointSize(), window_->font().pointSize());

  // About 160 characters fitted at the normal size: a 150-character question is set smaller, whole.
  std::string question;
  while (question.size() < 150) question += "vad tycker du om " + std::to_string(question.size()) + " ";
  // A question of at least 150 characters keeps its whole text but is drawn in a smaller font than
  // the window's, and the full text is also put in the tooltip.
  window_->SetReplyCaption(prompt(question));
  EXPECT_EQ(bubble->text(), shown(prompt(question)));
  EXPECT_LT(bubble->font().pointSize(), window_->font().pointSize());
  EXPECT_TRUE(fits());
  EXPECT_EQ(bubble->toolTip(), shown(prompt(question)));

  // Too long even for the smallest type: the middle gives way, the start and the "'?" stay.
  while (question.size() < 600) question += "och sedan " + std::to_string(question.size()) + " ";
  question += "slutet";
  window_->SetReplyCaption(prompt(question));
  EXPECT_TRUE(fits());
  EXPECT_TRUE(bubble->text().startsWith(QStringLiteral("Jag vet inte"))) << bubble->text().toStdString();
  EXPECT_TRUE(bubble->text().endsWith(QStringLiteral("slutet'?"))) << bubble->text().toStdString();
  EXPECT_TRUE(bubble->text().contains(QChar(0x2026)));
  EXPECT_EQ(bubble->toolTip(), shown(prompt(question)));
  // The bubble keeps its designed geometry, so the text is made to fit rather than the label
  // growing.
  EXPECT_EQ(bubble->geometry(), QRect(376, 32, 185, 65));

  // A pasted book: a bounded piece of it is measured, its start and end still in sight.
  window_->SetReplyCaption("start" + std::string(1 << 20, 'a') + "slutet");
  EXPECT_TRUE(fits());
  EXPECT_TRUE(bubble->text().startsWith(QStringLiteral("start")));
  EXPECT_TRUE(bubble->text().endsWith(QStringLiteral("slutet")));

  // A short caption returns to the window's font size and replaces the tooltip.
  window_->SetReplyCaption("kort igen");
  EXPECT_EQ(bubble->font().pointSize(), window_->font().pointSize());
  EXPECT_EQ(bubble->toolTip(), QStringLiteral("kort igen"));
}

TEST_F(VimoWindowTest, FlagShowsTheAdministratorsMessageWithCommas) {
  // The second line is the administrator's message, and every "|" in it is shown as a comma.
  WriteBytes(folder_ / "medd.txt", W("användarnas text\r\nhej| alla| välkomna!\r\n"));
  Open();
  EXPECT_EQ(FlagText(), QStringLiteral("hej, alla, välkomna!"));
}

TEST_F(VimoWindowTest, FlagIsEmptyWithoutAnAdministratorsMessage) {
  {
    SCOPED_TRACE("no medd.txt");
    Open();
    EXPECT_TRUE(FlagText().isEmpty());
  }
  {
    SCOPED_TRACE("only the users' line");
    WriteBytes(folder_ / "medd.txt", "bara en rad\r\n");
    Open();
    EXPECT_TRUE(FlagText().isEmpty());
  }
  {
    SCOPED_TRACE("markup is shown as text");
    // The message is shown as literal text, so markup in the file is displayed rather than
    // rendered.
    WriteBytes(folder_ / "medd.txt", "x\r\n<b>fet</b>\r\n");
    Open();
    EXPECT_EQ(FlagText(), QStringLiteral("<b>fet</b>"));
    EXPECT_EQ(Find<QLabel>("Medd")->textFormat(), Qt::PlainText);
  }
}

TEST_F(VimoWindowTest, LoadSetsTheVoiceAndResetsTheShutdownFlags) {
  // All four flags start true so the test can see which ones loading resets; FlagErrorShown is
  // left as it was.
  values_.UploadRetry = true;
  values_.CloseWindowMayClose = true;
  values_.UploadErrorShown = true;
  values_.FlagErrorShown = true;
  Open();
  EXPECT_NE(values_.Voice, nullptr);
  EXPECT_FALSE(values_.UploadRetry);
  EXPECT_FALSE(values_.CloseWindowMayClose);
  EXPECT_FALSE(values_.UploadErrorShown);
  EXPECT_TRUE(values_.FlagErrorShown);  // not the load's to reset

  // The voice stored in values_ is the window's own RecordingVoice, so speaking through it is
  // recorded in speech_.
  values_.Voice->Speak("x", SpeechVoice::kSpeakAsync);
  EXPECT_EQ(speech_.spoken.size(), 1u);
  // Destroying the window clears values_.Voice.
  window_.reset();
  EXPECT_EQ(values_.Voice, nullptr);  // never left pointing at a destroyed voice
}

TEST_F(VimoWindowTest, WithoutAVoiceTheBotStillTypes) {
  voiceAvailable_ = false;
  WriteBytes(folder_ / "brain.txt", W("\r\n*\r\nhej\r\nhej på dig!\r\n"));
  Open();
  EXPECT_EQ(values_.Voice, nullptr);
  TypeLine(QStringLiteral("hej"));
  EXPECT_EQ(Reply(), QStringLiteral("hej på dig!"));
  // Turning speech off with no voice still disables the rate slider.
  QTest::mouseClick(Find<QCheckBox>("Chk_tal"), Qt::LeftButton);  // purging nothing is harmless
  EXPECT_FALSE(Find<QSlider>("Tal_hastighet")->isEnabled());
}

TEST_F(VimoWindowTest, SpeechSwitchSilencesAndDisablesItsSlider) {
  Open();
  auto* speech = Find<QCheckBox>("Chk_tal");
  auto* rate = Find<QSlider>("Tal_hastighet");
  QTest::mouseClick(speech, Qt::LeftButton);
  EXPECT_FALSE(speech->isChecked());
  EXPECT_FALSE(rate->isEnabled());
  ASSERT_EQ(speech_.spoken.size(), 1u);
  // Switching speech off sends one empty text with the purge flag, which silences anything still
  // being spoken.
  EXPECT_EQ(speech_.spoken[0], std::make_pair(std::string(), SpeechVoice::kPurgeBeforeSpeak));

  QTest::mouseClick(speech, Qt::LeftButton);
  EXPECT_TRUE(speech->isChecked());
  EXPECT_TRUE(rate->isEnabled());

  rate->setValue(3);
  WriteBytes(folder_ / "brain.txt", W("\r\n*\r\nhej\r\nhej på dig!\r\n"));
  TypeLine(QStringLiteral("hej"));
  EXPECT_EQ(speech_.rates.back(), 6);
}

TEST_F(VimoWindowTest, RandomTalkSwitchEnablesItsSliderAndTheTimerKeepsRunning) {
  WriteBytes(folder_ / "brain.txt", W("\r\n*\r\nhej| du\r\nja| visst\r\n"));
  Open();
  auto* randomTalk = Find<QCheckBox>("Chk_slumpprat");
  auto* frequency = Find<QSlider>("Slumpprat_Frekvens");
  auto* timer = Find<QTimer>("Timer_Vimopratslump");

  // With random talk off a tick produces no reply, yet the timer keeps running at its 20000 ms
  // interval.
  QTest::mouseClick(randomTalk, Qt::LeftButton);
  EXPECT_FALSE(frequency->isEnabled());
  TickRandomTalk();
  EXPECT_TRUE(Reply().isEmpty());
  EXPECT_EQ(timer->interval(), 20000);
  EXPECT_TRUE(timer->isActive());

  QTest::mouseClick(randomTalk, Qt::LeftButton);
  EXPECT_TRUE(frequency->isEnabled());
  frequency->setValue(3);
  // ScriptedRandom's draws of 0.5 make the tick say a line from the brain, either the question or
  // the answer shown with commas; frequency 3 shortens the interval to 7500 ms.
  TickRandomTalk();  // every draw is 0.5
  EXPECT_TRUE(Reply() == QStringLiteral("hej, du") || Reply() == QStringLiteral("ja, visst"))
      << Reply().toStdString();
  EXPECT_EQ(timer->interval(), 7500);
  EXPECT_TRUE(timer->isActive());
}

}  // namespace
