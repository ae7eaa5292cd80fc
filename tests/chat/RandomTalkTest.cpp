#include "tests/chat/ChatFakes.h"

namespace {

using RandomTalkTest = ChatTest;

TEST_F(RandomTalkTest, TickSaysARandomLineAndDrawsTheNextInterval) {
  // One record: a draw below 0.5 says its question, else its answer; the line is drawn first, then
  // the interval.
  WriteBrain(W("\r\n*\r\nhej| du\r\nhallå\r\n"));
  const std::tuple<int, double, int> cases[] = {{1, 0.5, 45000}, {2, 0.5, 15000}, {3, 0.999999, 14999}};
  for (const auto& [frequency, r, interval] : cases) {
    view_.frequency = frequency;
    random_.next = {0.25, r};
    engine_.TalkAtRandom();
    EXPECT_EQ(Said(), "hej, du");
    EXPECT_EQ(view_.interval, interval);
  }
  // A draw of 0 neither stops the timer nor lets it fire without pause.
  random_.next = {0.25, 0.0};
  engine_.TalkAtRandom();
  EXPECT_EQ(view_.interval, kMinimumRandomTalkIntervalMs);
  view_.frequency = 0;
  random_.next = {0.8, 0.5};
  engine_.TalkAtRandom();
  EXPECT_EQ(Said(), "hallå");
  EXPECT_EQ(view_.interval, kMinimumRandomTalkIntervalMs) << "an unknown position keeps the interval";
}

TEST_F(RandomTalkTest, SwitchedOffOrEmptyBrainSaysNothingAndKeepsTheInterval) {
  WriteBrain("*\r\nq\r\na\r\n");
  view_.randomTalkCheck = 0;
  engine_.ApplyRandomTalkSwitch();
  EXPECT_FALSE(view_.frequencyEnabled);
  engine_.TalkAtRandom();
  EXPECT_TRUE(voice_.spoken.empty());
  EXPECT_EQ(random_.draws, 0);
  view_.randomTalkCheck = 1;
  engine_.ApplyRandomTalkSwitch();
  EXPECT_TRUE(view_.frequencyEnabled);
  random_.next = {0.25, 0.5};
  engine_.TalkAtRandom();
  EXPECT_EQ(Said(), "q") << "checking the box again resumes at the next tick";

  WriteBrain("\r\n*\r\n");
  view_.interval = 20000;
  engine_.TalkAtRandom();
  EXPECT_EQ(voice_.spoken.size(), 1u);
  EXPECT_EQ(view_.interval, 20000);
}

TEST_F(RandomTalkTest, RandomTalkWaitsForTheUserAndNeverHidesAQuestion) {
  WriteBrain("*\r\nq\r\nslumpat\r\n");
  const auto tick = [this] {
    const std::size_t before = voice_.spoken.size();
    random_.next = {0.25, 0.5};  // the first record's answer
    engine_.TalkAtRandom();
    return voice_.spoken.size() > before;
  };
  // The bot waits for a lesson: its question stays on screen however long the user takes.
  Enter("okänd");
  clock_.elapsed += std::chrono::minutes(5);
  EXPECT_FALSE(tick());
  EXPECT_EQ(view_.interval, 20000) << "a skipped tick keeps the interval";
  Enter("svar");
  EXPECT_EQ(engine_.Brain().FindAnswer(W("okänd")), "svar");

  // An answer stands for the reading time before random talk may replace it, and Ändra goes off
  // with it.
  Enter("q");
  ASSERT_TRUE(view_.correctEnabled);
  clock_.elapsed += std::chrono::milliseconds(ChatEngine::kReadingTimeMs - 1);
  EXPECT_FALSE(tick());
  EXPECT_TRUE(view_.correctEnabled);
  clock_.elapsed += std::chrono::milliseconds(1);
  // Nor while the user is typing a line.
  view_.input = "halvskrivet";
  EXPECT_FALSE(tick());
  view_.input.clear();
  EXPECT_TRUE(tick());
  EXPECT_EQ(view_.caption, "slumpat");
  EXPECT_FALSE(view_.correctEnabled);
  engine_.CorrectShownAnswer();
  EXPECT_FALSE(engine_.CorrectMode()) << "the answer it would correct is gone";
  EXPECT_EQ(engine_.LastQuestion(), "q");

  // Waiting for a new answer, too.
  Enter("q");
  engine_.CorrectShownAnswer();
  clock_.elapsed += std::chrono::minutes(5);
  EXPECT_FALSE(tick());
  EXPECT_TRUE(engine_.CorrectMode());
}

TEST_F(RandomTalkTest, ARecordHoldingAListedWordIsNeverSaid) {
  WriteBrain(W("\r\n*\r\nhej\r\nett FULORD här\r\n\r\n*\r\nvad är fulörd\r\nsnällt\r\n"));
  ASSERT_TRUE(WriteFileAtomically(folder_ / u8"sp\u00e4rrlista.txt", W(" fulord \r\n")));
  ChatEngine engine(view_, waiter_, pump_, random_, clock_, folder_);
  engine.SetVoice(&voice_);
  for (const double draw : {0.1, 0.3, 0.6}) {  // the question and the answer of the first record, the second
    random_.next = {draw, 0.5};
    engine.TalkAtRandom();
  }
  EXPECT_TRUE(voice_.spoken.empty());
  view_.input = "hej";
  engine.SendLine();
  EXPECT_EQ(Said(), "Det vill jag inte prata om.");
  EXPECT_FALSE(view_.correctEnabled);
}

}  // namespace
