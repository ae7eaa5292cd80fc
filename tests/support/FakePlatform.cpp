/*
 * Implements the scripted and recording platform fakes. The dialogs record every call first, then
 * take their answer or text from the front of a script queue. The waiter, pump and desktop only
 * append to their public records and then call an optional hook. A dialog that finds its script
 * empty reports a test failure unless the default-for-all flag is set. A scripted answer that does
 * not fit the box's buttons is used up and replaced by the harmless one.
 */
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "common/Windows1252.h"

// Counts every recorded dialog, including unexpected ones that failed the test.
int ScriptedDialogs::CountTitled(const std::string& title) const {
  return static_cast<int>(std::count_if(shown_.begin(), shown_.end(),
                                        [&](const Shown& dialog) { return dialog.title == title; }));
}

void ScriptedDialogs::AnswerAllAndReport() {
  defaultForAll_ = true;
  // Replaces any onShow hook set before, so a check installed earlier no longer runs.
  onShow = [](const Shown& dialog) {
    std::fprintf(stderr, "dialog: %s: %s\n", dialog.title.c_str(), dialog.text.c_str());
  };
}

DialogAnswer ScriptedDialogs::Show(const std::string& title, const std::string& text, DialogButtons buttons) {
  shown_.push_back({title, text, buttons});
  if (onShow) onShow(shown_.back());
  // No for a Yes/No box and Ok for every other box, e.g. an unscripted Yes/No question gets No.
  const DialogAnswer harmless = buttons == DialogButtons::YesNo ? DialogAnswer::No : DialogAnswer::Ok;
  if (answers_.empty()) {
    if (!defaultForAll_) {
      ADD_FAILURE() << "Unexpected dialog \"" << Windows1252ToUtf8(title)
                    << "\": " << Windows1252ToUtf8(text);
    }
    return harmless;
  }
  const DialogAnswer answer = answers_.front();
  answers_.pop_front();
  // The mismatched answer has already been popped, so later scripted answers keep their order
  // after the failure.
  if (buttons == DialogButtons::Ok && answer != DialogAnswer::Ok) {
    ADD_FAILURE() << "A Yes/No answer was scripted for the OK box \"" << Windows1252ToUtf8(title) << "\"";
    return DialogAnswer::Ok;
  }
  if (buttons == DialogButtons::YesNo && answer == DialogAnswer::Ok) {
    ADD_FAILURE() << "An OK answer was scripted for the Yes/No box \"" << Windows1252ToUtf8(title) << "\"";
    return DialogAnswer::No;
  }
  return answer;
}

std::string ScriptedDialogs::AskText(const std::string& title, const std::string& prompt,
                                     const std::string& defaultText) {
  // Recorded before the script is checked, so an unexpected input dialog still shows up in
  // asked().
  asked_.push_back({title, prompt, defaultText});
  if (texts_.empty()) {
    ADD_FAILURE() << "Unexpected input dialog \"" << Windows1252ToUtf8(title) << "\"";
    // An empty text is what a cancelled input dialog returns, as TypeNext("") scripts it.
    return {};
  }
  std::string text = std::move(texts_.front());
  texts_.pop_front();
  return text;
}

void RecordingWaiter::Wait(int milliseconds) {
  waits.push_back(milliseconds);
  if (hook) hook(milliseconds);
}

int RecordingWaiter::CountOf(int milliseconds) const {
  return static_cast<int>(std::count(waits.begin(), waits.end(), milliseconds));
}

long long RecordingWaiter::Total() const {
  return std::accumulate(waits.begin(), waits.end(), 0LL);
}

void RecordingPump::ProcessEvents() {
  ++calls;
  if (hook) hook();
}

bool RecordingDesktop::StartProgram(const std::filesystem::path& program) {
  startedPrograms.push_back(program);
  if (onStart) onStart(program);
  return startSucceeds;
}
