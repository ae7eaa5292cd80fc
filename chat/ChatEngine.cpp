#include "chat/ChatEngine.h"

#include "chat/QuestionMatch.h"
#include "common/TextFile.h"
#include "common/Windows1252.h"

namespace {

// The pace of the typing effect, one character per pause.
constexpr int kTypingPauseMs = 10;

// Tal_hastighet's positions on the voice's rate scale; nothing for any other position.
std::optional<int> SpeechRateFor(int position) {
  switch (position) {
    case 1:
      return -4;
    case 2:
      return 2;
    case 3:
      return 6;
    default:
      return std::nullopt;
  }
}

}  // namespace

ChatEngine::ChatEngine(ChatView& view, Waiter& waiter, EventPump& pump, RandomSource& random, Clock& clock,
                       std::filesystem::path folder)
    : view_(view),
      waiter_(waiter),
      clock_(clock),
      pump_(pump),
      brain_(folder / "brain.txt"),
      journal_(folder / PathFromUtf8(kLessonJournalFile)),
      names_(folder / "user.vimo"),
      canned_(brain_, names_, clock),
      randomTalk_(view, brain_, random),
      blocked_(BlockList::Load(folder / PathFromUtf8(Windows1252ToUtf8(kBlockListFile)))) {}

void ChatEngine::SetVoice(SpeechVoice* voice) {
  voice_ = voice;
}

void ChatEngine::SendLine() {
  // The box keeps pasted line breaks; as blanks they can neither split a record nor slip past
  // the rules (a pasted line break at the start meets the blank rule).
  pending_.push_back({false, BlankControlCharacters(view_.InputText())});
  // What the user types next, even while the bot answers, starts a line of its own.
  view_.SetInputText({});
  HandlePending();
}

void ChatEngine::Cancel() {
  pending_.push_back({true, {}});
  HandlePending();
}

void ChatEngine::HandlePending() {
  // A key that comes while a sentence is typed, or while an earlier line is still being answered,
  // is handled by the loop that is already running, after what came before it.
  if (saying_ > 0 || handlingPending_) return;
  handlingPending_ = true;
  while (!pending_.empty()) {
    const Pending next = std::move(pending_.front());
    pending_.pop_front();
    if (next.cancel) {
      EndWait();
    } else {
      HandleLine(next.line);
    }
  }
  handlingPending_ = false;
}

void ChatEngine::HandleLine(const std::string& typed) {
  view_.SetCorrectButtonEnabled(false);
  answerShown_ = false;
  if (RejectInput(typed)) return;
  const std::string text = BrainStore::ToStored(LowerWindows1252(typed));
  if (correctMode_) {
    FinishCorrection(text);
  } else if (teachMode_) {
    Teach(text);
  } else {
    Answer(text);
  }
}

void ChatEngine::EndWait() {
  if (!teachMode_ && !correctMode_) return;
  teachMode_ = false;
  correctMode_ = false;
  answeredNear_ = false;
  Say(W("Okej, då glömmer vi det."));
}

bool ChatEngine::RejectInput(const std::string& typed) {
  if (typed.empty()) {
    Say(W("Bara för att jag är smart och har ") + std::to_string(brain_.CountBrainCells()) +
        W(" hjärnceller kan jag inte läsa dina tankar. Du måste skriva nåt!"));
    return true;
  }
  std::string complaint;
  if (typed.find('*') != std::string::npos) {
    complaint =
        W("Eftersom jag är från Kolahalvön fattar inte jag '*'-tecknet. Du får alltså inte använda det.");
  } else if (typed.find('|') != std::string::npos) {
    complaint =
        W("Vad menar du med '|'? Jag har aldrig sett det tecknet förut, är det virus?! Det får du inte "
          "använda!");
  } else if (typed.front() == ' ') {
    complaint = W("Du får inte börja texten med ett mellanslag, börja med ett tecken!");
  } else {
    return false;
  }
  // The refused text goes back into the box so that the user can mend it, unless the user has
  // started another line there meanwhile.
  if (view_.InputText().empty()) view_.SetInputText(typed);
  Say(complaint);
  return true;
}

// Each state change comes before the sentence that announces it: an Enter or a click that runs
// inside the typing must already see the new mode.
// The exact text first, so that every record keeps its meaning ("hej" and "hej!" may differ); then
// the same text normalised, for the canned table and the brain; then the nearest stored question.
void ChatEngine::Answer(const std::string& question) {
  lastQuestion_ = question;
  answeredNear_ = false;
  if (blocked_.Holds(question)) {
    Say(W("Det vill jag inte prata om."));
    return;
  }
  if (const auto reply = canned_.ReplyTo(question)) {
    Say(*reply);
    return;
  }
  if (const auto answer = brain_.FindAnswer(question)) {
    SayBrainAnswer(*answer);
    return;
  }
  if (const std::string normal = NormaliseQuestion(question); normal != question) {
    if (const auto reply = canned_.ReplyTo(normal)) {
      Say(*reply);
      return;
    }
  }
  if (const auto near = brain_.FindNearAnswer(question)) {
    answeredNear_ = true;
    if (blocked_.Holds(near->question)) {
      Say(W("Det vill jag inte prata om."));
    } else {
      SayBrainAnswer(near->answer);
    }
    return;
  }
  teachMode_ = true;
  Say(W("Jag vet inte vad man svarar på det...") + '\r' + W("Hur tycker du att jag ska svara på: '") +
      BrainStore::ToShown(question) + "'?");
}

void ChatEngine::SayBrainAnswer(const std::string& answer) {
  if (blocked_.Holds(answer)) {
    Say(W("Det vill jag inte prata om."));
    return;
  }
  // Enabled only once the answer stands: a correction started while it is still being typed
  // would have its prompt typed over by the rest of the answer.
  Say(BrainStore::ToShown(answer));
  answerShown_ = !teachMode_ && !correctMode_;
  view_.SetCorrectButtonEnabled(answerShown_);
}

bool ChatEngine::Learn(Lesson lesson) {
  if (lesson.kind == Lesson::Kind::Corrected) {
    // A correction of a question the brain no longer has would reach the server as a new record.
    lesson.replaced = brain_.FindAnswer(lesson.question);
    if (!lesson.replaced) return false;
  }
  if (!journal_.Record(lesson)) return false;
  const bool written = lesson.kind == Lesson::Kind::Taught
                           ? brain_.AppendRecord(lesson.question, lesson.answer)
                           : brain_.ReplaceAnswer(lesson.question, lesson.answer);
  // The user hears that the lesson was not kept; it must not reach the server either.
  if (!written) journal_.Withdraw(lesson);
  return written;
}

bool ChatEngine::RefuseToLearn(const std::string& answer) {
  if (!blocked_.Holds(lastQuestion_) && !blocked_.Holds(answer)) return false;
  teachMode_ = false;
  correctMode_ = false;
  answeredNear_ = false;
  Say(W("Det vill jag inte lära mig."));
  return true;
}

void ChatEngine::Teach(const std::string& answer) {
  if (RefuseToLearn(answer)) return;
  teachMode_ = false;
  if (Learn({Lesson::Kind::Taught, lastQuestion_, answer})) {
    Say(W("Tack så mycket! Nu vet jag det."));
  } else {
    Say(W("Hoppsan, jag kunde inte skriva i min hjärna. Svaret är inte sparat."));
  }
}

void ChatEngine::CorrectShownAnswer() {
  if (correctMode_ || !answerShown_) return;
  StartCorrection();
  HandlePending();
}

void ChatEngine::StartCorrection() {
  view_.SetCorrectButtonEnabled(false);
  teachMode_ = false;
  correctMode_ = true;
  Say(W("Vad ska jag istället svara på: '") + BrainStore::ToShown(lastQuestion_) + "' ?");
}

void ChatEngine::FinishCorrection(const std::string& newAnswer) {
  if (RefuseToLearn(newAnswer)) return;
  correctMode_ = false;
  // A near answer belongs to another question, which keeps it: what the user typed becomes a
  // question of its own, and from now on it is found exactly.
  const Lesson::Kind kind = answeredNear_ ? Lesson::Kind::Taught : Lesson::Kind::Corrected;
  answeredNear_ = false;
  if (Learn({kind, lastQuestion_, newAnswer})) {
    Say(W("Tack så mycket, svaret är ändrat."));
  } else {
    Say(W("Hoppsan, jag kunde inte ändra svaret. Frågan finns inte längre i min hjärna."));
  }
}

void ChatEngine::TalkAtRandom() {
  if (!RandomTalkMaySpeak()) return;
  if (const auto line = randomTalk_.Tick(); line && !RecordBlocked(*line)) {
    randomTalking_ = true;
    Say(*line);
    randomTalking_ = false;
  }
  HandlePending();
}

bool ChatEngine::RecordBlocked(const std::string& shownLine) const {
  if (blocked_.Empty()) return false;
  if (blocked_.Holds(shownLine)) return true;
  const auto answer = brain_.FindAnswer(BrainStore::ToStored(shownLine));
  return answer && blocked_.Holds(*answer);
}

bool ChatEngine::RandomTalkMaySpeak() {
  // A question the bot waits on stays on screen: a user who no longer sees it would teach the
  // shared brain whatever they type next.
  if (teachMode_ || correctMode_ || saying_ > 0 || handlingPending_) return false;
  if (!view_.InputText().empty()) return false;
  return !lastReplyAt_ || clock_.Elapsed() - *lastReplyAt_ >= std::chrono::milliseconds(kReadingTimeMs);
}

void ChatEngine::ApplyRandomTalkSwitch() {
  view_.SetRandomTalkFrequencyEnabled(view_.RandomTalkCheckValue() == 1);
}

void ChatEngine::ApplySpeechSwitch() {
  const bool speechOn = view_.SpeechCheckValue() == 1;
  view_.SetSpeechRateEnabled(speechOn);
  if (!speechOn && voice_ != nullptr) voice_->Speak({}, SpeechVoice::kPurgeBeforeSpeak);
}

void ChatEngine::Say(const std::string& text) {
  // A nested handler may change whatever `text` refers to; the sentence is fixed now.
  std::string sentence = text.substr(0, kLongestSaid);
  if (text.size() > kLongestSaid) sentence += '\x85';  // …
  // Whatever the bot says next replaces the answer that Ändra would correct.
  if (answerShown_) {
    answerShown_ = false;
    view_.SetCorrectButtonEnabled(false);
  }
  Speak(sentence);
  ++saying_;
  // 1 up to the limit; above it, the smallest step that keeps within the limit's number of waits.
  const std::size_t step = (sentence.size() + kLongestTypedPerCharacter - 1) / kLongestTypedPerCharacter;
  std::string shown;
  shown.reserve(sentence.size());
  while (shown.size() < sentence.size()) {
    shown.append(sentence, shown.size(), step);
    view_.SetReplyCaption(shown);
    waiter_.Wait(kTypingPauseMs);
    pump_.ProcessEvents();
  }
  --saying_;
  if (!randomTalking_) lastReplyAt_ = clock_.Elapsed();
}

void ChatEngine::Speak(const std::string& text) {
  if (voice_ == nullptr || view_.SpeechCheckValue() != 1) return;
  if (const auto rate = SpeechRateFor(view_.SpeechRateValue())) voice_->SetRate(*rate);
  voice_->Speak(text, SpeechVoice::kSpeakAsync);
}
