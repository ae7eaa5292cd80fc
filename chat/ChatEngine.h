#pragma once
// The main window's conversation without the window: a line sent from the input box, the bot's
// one output path Say, teaching and correction, random talk and the speech switches.
//
// Borrows the view, waiter, pump, random source and clock, and the voice given to SetVoice; all
// must outlive the engine. Runs on the window thread only.
//
// Re-entrancy: Say lets window events run after every character, so any handler here may run
// nested inside another's Say. A nested Say takes over the reply caption; when it returns, the
// outer one continues from its next character. Every handler works on its own copy of the text.

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "chat/BlockList.h"
#include "chat/BrainStore.h"
#include "chat/CannedQuestions.h"
#include "chat/ChatView.h"
#include "chat/Environment.h"
#include "chat/LessonJournal.h"
#include "chat/NameMemory.h"
#include "chat/RandomTalk.h"
#include "chat/SpeechVoice.h"
#include "common/Platform.h"

class ChatEngine {
 public:
  // folder: where "brain.txt", "temp_brain.txt", "user.vimo", the block list "spärrlista.txt" and
  // the lesson journal "Data/lessons.vimo" live (production: the current folder, ""). The block
  // list is read once, here: the start has fetched it before the chat opens. A lesson or a new
  // answer that holds one of its words is refused, and a record that holds one is never said.
  ChatEngine(ChatView& view, Waiter& waiter, EventPump& pump, RandomSource& random, Clock& clock,
             std::filesystem::path folder = {});
  ChatEngine(const ChatEngine&) = delete;
  ChatEngine& operator=(const ChatEngine&) = delete;

  // The program's Voice, created when the window loads; nullptr means no speech.
  void SetVoice(SpeechVoice* voice);

  // Takes the input box's line as it stands and empties the box at once.
  // A line or a cancel that comes while the bot is typing waits until the sentence is finished, and
  // then all are handled in the order they came: no line is merged with another or lost.
  void SendLine();
  // Ends a wait for a lesson or a new answer without learning anything; does nothing otherwise.
  void Cancel();
  // Starts a correction of the answer on screen; does nothing once another sentence has
  // replaced it. The next line finishes it as the new answer. After an exact answer the record
  // gets the new answer; after a near one the question as typed is taught with it, and the record
  // that gave the near answer stays as it was.
  void CorrectShownAnswer();
  // Random talk says nothing while the bot waits for a lesson or a new answer, while it is typing,
  // while the box holds text, or before the user has had kReadingTimeMs to read the last reply; a
  // tick that falls then is skipped and the timer goes on.
  void TalkAtRandom();
  // The random-talk and speech switches were turned: enable what belongs to them (and hush the voice).
  void ApplyRandomTalkSwitch();
  void ApplySpeechSwitch();
  static constexpr int kReadingTimeMs = 8000;

  // Speaks the text (when Chk_tal is checked and a voice exists) and types it into Svar, one more
  // character at a time with a 10 ms wait and the window's events after each. A text longer than
  // kLongestTypedPerCharacter advances several characters per wait instead, so that its typing
  // takes no more waits than that; otherwise a 10 MB line would keep the bot typing for a day.
  // A sentence longer than kLongestSaid (an answer someone pasted a book into) is said and shown
  // cut there, ended by "…", so that no answer keeps the window busy for long.
  void Say(const std::string& text);
  static constexpr std::size_t kLongestTypedPerCharacter = 500;
  static constexpr std::size_t kLongestSaid = 4000;

  const std::string& LastQuestion() const { return lastQuestion_; }
  // Waiting for a lesson (TeachMode) or a new answer (CorrectMode).
  bool TeachMode() const { return teachMode_; }
  bool CorrectMode() const { return correctMode_; }
  BrainStore& Brain() { return brain_; }
  const LessonJournal& Journal() const { return journal_; }

 private:
  // What came from the keyboard and waits for the bot to finish its sentence.
  struct Pending {
    bool cancel = false;
    std::string line;
  };
  // Handles what waits, in order, unless a sentence is being typed or a handler is already at it.
  void HandlePending();
  void HandleLine(const std::string& typed);
  void EndWait();
  void StartCorrection();
  void FinishCorrection(const std::string& newAnswer);
  bool RandomTalkMaySpeak();
  // Writes the lesson to the journal first, so that whatever reaches the local brain also reaches
  // the shared one; false when either refuses it.
  bool Learn(Lesson lesson);
  // Says the complaint about a text the input rules refuse; false when the text is acceptable.
  bool RejectInput(const std::string& typed);
  void Answer(const std::string& question);
  // Says an answer from the brain and lets it be corrected.
  void SayBrainAnswer(const std::string& answer);
  void Teach(const std::string& answer);
  void Speak(const std::string& text);
  // Says the refusal and ends the wait when the lesson holds a listed word.
  bool RefuseToLearn(const std::string& answer);
  // Whether a random line, or the answer of the question it is, holds a listed word.
  bool RecordBlocked(const std::string& shownLine) const;

  ChatView& view_;
  Waiter& waiter_;
  Clock& clock_;
  EventPump& pump_;
  SpeechVoice* voice_ = nullptr;
  BrainStore brain_;
  LessonJournal journal_;
  NameMemory names_;
  CannedQuestions canned_;
  RandomTalk randomTalk_;
  BlockList blocked_;

  std::string lastQuestion_;
  bool teachMode_ = false;
  bool correctMode_ = false;
  // The last answer came from a stored question that is not the one typed.
  bool answeredNear_ = false;
  // The brain's answer to lastQuestion_ is the sentence on screen.
  bool answerShown_ = false;
  std::deque<Pending> pending_;
  bool handlingPending_ = false;
  // Sentences being typed, the nested ones included.
  int saying_ = 0;
  // Whether random talk is saying the sentence being typed.
  bool randomTalking_ = false;
  // When the last sentence said to the user stood complete.
  std::optional<std::chrono::milliseconds> lastReplyAt_;
};
