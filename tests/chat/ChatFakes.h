/*
 * Each test gets its own temporary folder, a FakeView whose setters store into plain fields and
 * whose getters return them, and a ChatEngine wired to the fakes. Tests drive the engine with
 * Enter and read the results through Said, the view's fields and the brain helpers.
 */
#pragma once
// The conversation engine's fixture: a view with plain fields and the shared stand-ins of
// FakePlatform.h and ChatDoubles.h, with a temporary program folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "chat/ChatEngine.h"
#include "common/TextFile.h"
#include "common/Windows1252.h"
#include "tests/support/ChatDoubles.h"
#include "tests/support/FakePlatform.h"

class ChatTest : public ::testing::Test {
 protected:
  struct FakeView : ChatView {
    std::string input, caption;
    // Only filled while keepCaptions is true; caption always holds the latest one either way.
    std::vector<std::string> captions;  // every caption shown, when keepCaptions is set
    bool keepCaptions = false, correctEnabled = false, speechRateEnabled = true, frequencyEnabled = true;
    int speechCheck = 1, speechRate = 2, randomTalkCheck = 1, frequency = 2, interval = 20000;

    std::string InputText() const override { return input; }
    void SetInputText(const std::string& text) override { input = text; }
    void SetReplyCaption(const std::string& text) override {
      caption = text;
      if (keepCaptions) captions.push_back(text);
    }
    void SetCorrectButtonEnabled(bool enabled) override { correctEnabled = enabled; }
    int SpeechCheckValue() const override { return speechCheck; }
    int SpeechRateValue() const override { return speechRate; }
    void SetSpeechRateEnabled(bool enabled) override { speechRateEnabled = enabled; }
    int RandomTalkCheckValue() const override { return randomTalkCheck; }
    int RandomTalkFrequencyValue() const override { return frequency; }
    void SetRandomTalkFrequencyEnabled(bool enabled) override { frequencyEnabled = enabled; }
    void SetRandomTalkInterval(int milliseconds) override { interval = milliseconds; }
  };
  // The folder name joins the suite, the test and a random number, so that runs never share a
  // folder; anything left under that name is removed first.
  static std::filesystem::path FreshFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto folder = std::filesystem::temp_directory_path() /
                        (std::string("vimo_chat_") + test->test_suite_name() + "_" + test->name() + "_" +
                         std::to_string(std::random_device()()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }
  ChatTest() {
    random_.whenEmpty = 0.0;
    // With the birth date of 10 June 2006, this clock makes the bot one day old.
    clock_.today = std::chrono::year(2006) / std::chrono::June / 11;
    // Without the voice nothing is recorded, and Said would return only empty text.
    engine_.SetVoice(&voice_);
  }
  ~ChatTest() override { std::filesystem::remove_all(folder_); }

  // Types UTF-8 text into the box and presses Enter.
  void Enter(std::string_view utf8) {
    view_.input = W(utf8);
    engine_.SendLine();
  }
  // The last sentence the bot said, as UTF-8 (every Say speaks it while speech is on).
  std::string Said() const {
    // Empty until the bot has said something.
    return voice_.spoken.empty() ? "" : Windows1252ToUtf8(voice_.spoken.back().first);
  }
  std::filesystem::path Brain() const { return folder_ / "brain.txt"; }
  void WriteBrain(std::string_view bytes) { ASSERT_TRUE(WriteFileAtomically(Brain(), bytes)); }
  // An unreadable or missing brain reads as "<missing>", which no expected content equals.
  std::string BrainBytes() const { return ReadFileBytes(Brain()).value_or("<missing>"); }

  // Declared before engine_, as are the fakes below, so each exists before the engine is
  // constructed with it.
  std::filesystem::path folder_ = FreshFolder();
  FakeView view_;
  RecordingWaiter waiter_;
  RecordingPump pump_;
  ScriptedRandom random_;
  FixedClock clock_;
  RecordingVoice voice_;
  ChatEngine engine_{view_, waiter_, pump_, random_, clock_, folder_};
};
