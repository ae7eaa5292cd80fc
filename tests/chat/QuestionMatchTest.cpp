/*
 * Checks how typed questions are matched to stored ones, through whole chats on the engine and
 * through the word helpers directly. The chat tests feed lines with Enter and read the reply with
 * Said; a question that finds nothing puts the engine in teach mode, so copying the starter brain
 * back undoes any lesson before the next question. The store tests compare a BrainStore that
 * indexes in idle slices with one that reads the whole file for each lookup. The last test checks
 * word keys, arithmetic spelling, polite frames, normalising, similarity and word weights on their
 * own.
 */
#include <fstream>

#include "chat/QuestionMatch.h"
#include "tests/chat/ChatFakes.h"
#include "tests/support/SyncTestFiles.h"

namespace {

class QuestionMatchTest : public ChatTest {
 protected:
  // Overwrites the test brain with the starter brain, so it can be called again at any time to
  // drop whatever was learnt since.
  void UseStarterBrain() {
    std::filesystem::copy_file(std::filesystem::path(VIMO_SOURCE_DIR) / "data" / "brain.txt", Brain(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // What the bot says to a stored question, as UTF-8.
  std::string AnswerOf(std::string_view utf8Question) {
    // The intended question must be stored word for word; if it is not, the test fails here and
    // the expected answer becomes empty.
    const auto answer = engine_.Brain().FindAnswer(W(utf8Question));
    EXPECT_TRUE(answer) << utf8Question << " is not in the brain";
    // Converted to the shown form so it can be compared directly with what Said returns.
    return Windows1252ToUtf8(BrainStore::ToShown(answer.value_or("")));
  }
};

TEST_F(QuestionMatchTest, EverydayRephrasingsOfTheStarterBrainFindTheirAnswer) {
  UseStarterBrain();
  // Each pair is the text typed and the stored question whose answer it must get.
  const std::pair<const char*, const char*> rephrased[] = {
      // case, punctuation, quotes, blanks
      {"Vad är 10 plus 7?", "vad är 10 plus 7"},
      {"Vad är huvudstaden i Norge?", "vad är huvudstaden i norge"},
      {"vad tycker du om hundar!!!", "vad tycker du om hundar"},
      {"Gillar du pizza.", "gillar du pizza"},
      {"I vilket land ligger Paris?", "i vilket land ligger paris"},
      {"vilket språk pratar man i  Frankrike", "vilket språk pratar man i frankrike"},
      {"Vilken färg har himlen ?", "vilken färg har himlen"},
      {"\"vad gör du\"", "vad gör du"},
      {"Var bor du;", "var bor du"},
      {"Vad heter hund på engelska?!", "vad heter hund på engelska"},
      // å, ä, ö left out
      {"vad ar huvudstaden i norge", "vad är huvudstaden i norge"},
      {"vilken farg har himlen", "vilken färg har himlen"},
      {"vad sager en ko", "vad säger en ko"},
      {"vad heter hast pa engelska", "vad heter häst på engelska"},
      {"vad tycker du om sno", "vad tycker du om snö"},
      {"kan du rakna", "kan du räkna"},
      // one slip in a word of five letters or more
      {"vad är huvudstaden i nogre", "vad är huvudstaden i norge"},
      {"vad tycker du om fotbol", "vad tycker du om fotboll"},
      {"vad är motsatsen till snabbt", "vad är motsatsen till snabb"},
      {"vad är motsastsen till lång", "vad är motsatsen till lång"},
      {"vad heter mjölk på engleska", "vad heter mjölk på engelska"},
      {"vilken valuta har finlnd", "vilken valuta har finland"},
      {"vad är huvudstaden i tysklnad", "vad är huvudstaden i tyskland"},
      // inflections
      {"vad tycker du om hund", "vad tycker du om hundar"},
      {"gillar du katt", "gillar du katter"},
      {"vad tycker du om spindeln", "vad tycker du om spindlar"},
      {"vad är Norges huvudstad", "vad är huvudstaden i norge"},
      {"vad är huvudstad i sverige", "vad är huvudstaden i sverige"},
      {"vad tycker du om vinter", "vad tycker du om vintern"},
      {"gillar du djuren", "gillar du djur"},
      // fillers, the bot's name, dropped question words
      {"vad är huvudstaden i norge då", "vad är huvudstaden i norge"},
      {"men vad tycker du om snö egentligen", "vad tycker du om snö"},
      {"Vimo, vad är 10 plus 7", "vad är 10 plus 7"},
      {"typ vad säger en ko", "vad säger en ko"},
      {"vimo hur mår du", "hur mår du"},
      {"huvudstaden i danmark", "vad är huvudstaden i danmark"},
      {"hur många dagar har juni egentligen", "hur många dagar har juni"},
      {"vilken dag kommer efter måndag då", "vilken dag kommer efter måndag"},
      {"sover du nu", "sover du"},
      {"har du syskon eller", "har du syskon"},
      {"Berätta något roligt!", "berätta något roligt"},
      {"vad är roten ur 16?", "vad är roten ur 16"},
      // polite frames
      {"kan du berätta vad huvudstaden i norge är", "vad är huvudstaden i norge"},
      {"vet du vad huvudstaden i sverige är", "vad är huvudstaden i sverige"},
      {"berätta något roligt för mig", "berätta något roligt"},
      {"kan du säga vad hund heter på engelska", "vad heter hund på engelska"},
      {"jag undrar vilken färg himlen har", "vilken färg har himlen"},
      {"Vimo, vet du vilket språk man pratar i Frankrike?", "vilket språk pratar man i frankrike"},
      {"kan du tala om hur många dagar juni har", "hur många dagar har juni"},
      // adverbs of time and place
      {"var bor du någonstans", "var bor du"},
      {"var sitter hjärnan någonstans", "var sitter hjärnan"},
      {"vad gör du nu", "vad gör du just nu"},
      {"sover du just nu", "sover du"},
      {"vad gör du här", "vad gör du"},
      {"vad är huvudstaden i norge igen", "vad är huvudstaden i norge"},
      // the other verb for the same question
      {"vad kallas hund på engelska", "vad heter hund på engelska"},
      {"vilket språk talar man i frankrike", "vilket språk pratar man i frankrike"},
      {"talar du engelska", "pratar du engelska"},
      {"var lever du", "var bor du"},
      {"vad kallas sveriges kung", "vad heter sveriges kung"},
      // arithmetic with symbols
      {"vad är 7+5", "vad är 7 plus 5"},
      {"7 + 5?", "vad är 7 plus 5"},
      {"vad är 9-4", "vad är 9 minus 4"},
      {"vad är 3x4", "vad är 3 gånger 4"},
      {"vad är 6 × 7", "vad är 6 gånger 7"},
      {"vad är 10/2", "vad är 10 delat med 2"},
  };
  // None of these may be answered; each must make the bot ask to be taught.
  const char* const unknown[] = {
      "Vad är huvudstaden i Mordor?", "vad är 7 minus 10", "vad är 11 plus 13", "vad heter hund på tyska",
      "i vilket land ligger gotham", "vad tycker du om broccoli", "vad säger en giraff",
      "hur många ben har en snigel", "vad kostar en banan", "vilken färg har en flodhäst",
      "vad heter min katt", "gillar du matematik", "hur långt är det till månen",
      "vad tycker du om katter på vintern", "vem vann i fotboll igår",
      // one edit from "tackar", but another word
      "packar",
      // words of known questions around a new one
      "vad kallas en grupp vargar", "var bor din pappa", "talar din pappa engelska", "hur mår din pappa idag",
      "vet du vad min katt heter", "vad är 7+15", "kan du berätta om vintern på mars"};

  // The lesson the bot asks for, given and then forgotten, so that every question meets the
  // starter brain as it is.
  const auto teachAndForget = [&] {
    // Finishes the lesson with an answer, then restores the brain so the lesson does not help
    // later questions.
    Enter("jag vet inte");
    UseStarterBrain();
  };
  int answered = 0, meant = 0, taught = 0, wrong = 0;
  for (const auto& [typed, intended] : rephrased) {
    ++meant;
    const std::string expected = AnswerOf(intended);
    Enter(typed);
    // Teach mode means no stored question was found close enough.
    if (engine_.TeachMode()) {
      teachAndForget();
      ADD_FAILURE() << "taught instead of answered: " << typed;
    } else if (Said() == expected) {
      ++answered;
      // An answer from the brain must also switch on the correct button.
      EXPECT_TRUE(view_.correctEnabled) << typed;
    } else {
      ++wrong;
      ADD_FAILURE() << typed << " answered with " << Said() << " instead of " << expected;
    }
  }
  for (const char* typed : unknown) {
    Enter(typed);
    if (engine_.TeachMode()) {
      ++taught;
      teachAndForget();
    } else {
      ++wrong;
      ADD_FAILURE() << typed << " answered with " << Said();
    }
  }
  RecordProperty("answered", answered);
  RecordProperty("meant", meant);
  std::cout << "answered " << answered << " of " << meant << " rephrasings; taught " << taught << " of "
            << std::size(unknown) << " unknown questions; " << wrong << " wrong answers\n";
  // With the 66 pairs listed, 61 answered passes (6100 ≥ 6072) and 60 fails (6000 < 6072).
  EXPECT_GE(meant, 60);
  EXPECT_GE(answered * 100, meant * 92);
  // Every unknown question must lead to teach mode and none may get an answer.
  EXPECT_EQ(taught, static_cast<int>(std::size(unknown)));
  EXPECT_EQ(wrong, 0);
}

TEST_F(QuestionMatchTest, ExactQuestionsWinAndNormalisedOnesFindTheFirstRecord) {
  // Four records: "hej", "hej!", "hej vimo" and "vad heter du!"; the first two differ only in
  // punctuation.
  WriteBrain(
      W("\r\n*\r\nhej\r\nhallå där\r\n\r\n*\r\nhej!\r\nvad glad du är\r\n\r\n*\r\nhej vimo\r\ntjena\r\n"
        "\r\n*\r\nvad heter du!\r\nsäger inte\r\n"));
  // "Hej!" finds its own record "hej!" rather than "hej", while "Hej?" matches only once
  // normalised and gets the first such record, "hej". "Vad heter du!!" gets the canned reply and
  // not the record "vad heter du!", which it matches only once normalised.
  const std::pair<const char*, const char*> asked[] = {{"Hej!", "vad glad du är"},
                                                       {"hej", "hallå där"},
                                                       {"Hej?", "hallå där"},
                                                       {"HEJ  VIMO.", "tjena"},
                                                       {"Vad heter du!", "säger inte"},
                                                       {"Vad heter du!!", "Jag heter Vimo."},
                                                       {"vem skapade dig ?", "Gorvik Stennal är min fader."}};
  for (const auto& [typed, said] : asked) {
    Enter(typed);
    EXPECT_EQ(Said(), said) << typed;
  }
  // The same through a store that reads the whole file for every lookup.
  BrainStore scan(Brain());
  // Turning the index off forces the store to read the whole file for every lookup.
  scan.SetIndexUsed(false);
  EXPECT_EQ(scan.FindNearAnswer(W("HEJ  VIMO."))->answer, "tjena");
  EXPECT_TRUE(scan.FindNearAnswer(W("Hej?"))->normalised);
  // A question no stored one comes near gives no result at all, not an empty answer.
  EXPECT_EQ(scan.FindNearAnswer(W("hej mordor")), std::nullopt);
}

TEST_F(QuestionMatchTest, CorrectingANearAnswerTeachesTheTypedQuestion) {
  WriteBrain(W("\r\n*\r\nvad tycker du om hundar\r\nde är bäst\r\n"));
  Enter("vad tycker du om hund");
  ASSERT_EQ(Said(), "de är bäst");
  // The shown answer came from a near match, so the correction must teach the typed question as a
  // new record rather than overwrite "hundar".
  engine_.CorrectShownAnswer();
  EXPECT_EQ(Said(), "Vad ska jag istället svara på: 'vad tycker du om hund' ?");
  Enter("En hund är en hund");
  EXPECT_EQ(Said(), "Tack så mycket, svaret är ändrat.");
  EXPECT_EQ(
      BrainBytes(),
      W("\r\n*\r\nvad tycker du om hundar\r\nde är bäst\r\n\r\n*\r\nvad tycker du om hund\r\nen hund är en "
        "hund\r\n"));
  EXPECT_EQ(
      engine_.Journal().Read(),
      (std::vector<Lesson>{{Lesson::Kind::Taught, W("vad tycker du om hund"), W("en hund är en hund")}}));
  Enter("vad tycker du om hund");
  EXPECT_EQ(Said(), "en hund är en hund");
  // After an exact answer the record itself is corrected.
  engine_.CorrectShownAnswer();
  Enter("mjau");
  const Lesson corrected = engine_.Journal().Read().back();
  EXPECT_EQ(corrected.kind, Lesson::Kind::Corrected);
  EXPECT_EQ(corrected.question, W("vad tycker du om hund"));
  EXPECT_EQ(corrected.answer, "mjau");
  // The near-matched record keeps its first answer through both corrections.
  EXPECT_EQ(engine_.Brain().FindAnswer(W("vad tycker du om hundar")), W("de är bäst"));
  EXPECT_EQ(engine_.Brain().FindAnswer(W("vad tycker du om hund")), "mjau");
}

// The near-match table is built in idle slices after the index; appends and rewrites may come
// between them. Whenever a near question is asked, the answer and its score must be those of a
// store that reads the whole file.
TEST_F(QuestionMatchTest, TheNearTableBuiltInSlicesAnswersAsTheWholeFileDoes) {
  // Enough records to need more than one idle slice.
  constexpr int kRecords = 2 * static_cast<int>(BrainStore::kIdleSliceRecords) + 100;
  // With a question longer than a read piece.
  WriteBrain(BrainText(kRecords) + "\r\n*\r\n" + std::string(BrainStore::kReadPieceBytes + 10, 'x') +
             W("\r\nlång\r\n\r\n*\r\nvad tycker du om katter\r\nmjau\r\n"));
  BrainStore store(Brain());
  BrainStore scan(Brain());
  scan.SetIndexUsed(false);
  // Whether there is a match, and if so its answer and score, must equal the full-file read for
  // every question in the list, including ones neither store can answer.
  const auto expectSameAsScan = [&] {
    for (const char* typed : {"Vad tycker du om katten?", "gillar du hästarna", "fraga 20000",
                              "fråga 7 mordor", "fråga 40000!"}) {
      const auto near = store.FindNearAnswer(W(typed));
      const auto read = scan.FindNearAnswer(W(typed));
      ASSERT_EQ(near.has_value(), read.has_value()) << typed;
      if (!near) continue;
      EXPECT_EQ(near->answer, read->answer) << typed;
      EXPECT_DOUBLE_EQ(near->score, read->score) << typed;
    }
  };

  // BrainText's records plus the long question and the cat question.
  ASSERT_EQ(store.CountBrainCells(), static_cast<std::size_t>(kRecords + 2));
  EXPECT_TRUE(store.IndexInIdleTime());
  // Appended while the table is still half built.
  ASSERT_TRUE(store.AppendRecord(W("gillar du hästar"), "ja"));
  // Counts the slice run just above; the loop stops at the first call that returns false, when
  // nothing is left to build.
  int slices = 1;
  while (store.IndexInIdleTime()) ++slices;
  EXPECT_EQ(slices, 2);
  expectSameAsScan();
  const auto nearAnswer = [&](const char* typed) {
    const auto near = store.FindNearAnswer(W(typed));
    return near ? near->answer : "<none>";
  };
  EXPECT_EQ(nearAnswer("fraga 20000"), "svar 20000");
  EXPECT_EQ(nearAnswer("gillar du hästarna"), "ja");
  // "X" plus kReadPieceBytes + 9 x's lowercases to the stored kReadPieceBytes + 10 x's, and the
  // "?" drops out when normalised.
  EXPECT_EQ(nearAnswer(("X" + std::string(BrainStore::kReadPieceBytes + 9, 'x') + "?").c_str()), W("lång"));

  // Appended to a finished table: it is in at once.
  ASSERT_TRUE(store.AppendRecord(W("vad äter en ko"), W("gräs")));
  // False means there was no slice left to run: the append went straight into the finished table.
  EXPECT_FALSE(store.IndexInIdleTime());
  EXPECT_EQ(nearAnswer("Vad äter en ko?"), W("gräs"));

  // A rewrite leaves the table to be built again, by idle slices or by the next near question.
  ASSERT_TRUE(store.ReplaceAnswer(W("vad tycker du om katter"), W("de är söta")));
  EXPECT_TRUE(store.IndexInIdleTime());
  expectSameAsScan();
  // The near questions in expectSameAsScan have already rebuilt the table, so no idle work
  // remains.
  EXPECT_FALSE(store.IndexInIdleTime());
}

TEST(QuestionWords, InflectionsMeetAndNumbersKeepTheirOrder) {
  WordKeys keys;
  const auto keyOf = [&](std::string_view utf8) { return keys.Word(W(utf8)).key; };
  const std::pair<const char*, const char*> meet[] = {{"hundar", "hund"},
                                                      {"städerna", "stad"},
                                                      {"norges", "norge"},
                                                      {"huvudstaden", "huvudstad"},
                                                      {"mår", "mar"}};
  // Each pair of inflected forms must share one key.
  for (const auto& [a, b] : meet) EXPECT_EQ(keyOf(a), keyOf(b)) << a << " " << b;
  EXPECT_NE(keyOf("hund"), keyOf("katt"));
  EXPECT_EQ(keyOf("kallas"), keyOf("heter"));
  EXPECT_EQ(keyOf("talar"), keyOf("pratar"));
  EXPECT_NE(keyOf("kall"), keyOf("het")) << "the verbs are the same, not their stems";

  // Symbols between numbers only; a frame only at the edges, and never the whole question.
  const std::pair<const char*, const char*> spelled[] = {
      {"7+5", "7 plus 5"},        {"vad är 7 - 5?", "vad är 7 minus 5?"},
      {"3x4", "3 gånger 4"},      {"6 × 7", "6 gånger 7"},
      {"10/2", "10 delat med 2"}, {"-5 och x+1", "-5 och x+1"},
      {"box 5-", "box 5-"},       {"boxa 2x", "boxa 2x"}};
  // A symbol is spelled out only between two numbers: the leading "-5", the letter-bound "x+1",
  // the trailing "5-" and "2x" after a word stay as typed.
  for (const auto& [typed, words] : spelled) EXPECT_EQ(SpellOutArithmetic(W(typed)), W(words)) << typed;
  // The bot's name, "kan du berätta" and the trailing "för mig" come off the edges and the
  // question mark goes with them.
  EXPECT_EQ(WithoutPoliteFrame(W("Vimo, kan du berätta vad klockan är för mig?")), W("vad klockan är"));
  // No frame at the edge gives nullopt, and so does a frame that would leave nothing.
  EXPECT_EQ(WithoutPoliteFrame(W("vad säger du om mig")), std::nullopt);
  EXPECT_EQ(WithoutPoliteFrame(W("kan du berätta")), std::nullopt);
  EXPECT_EQ(NormaliseQuestion(W("  Vad  heter du?! \"Vimo\"| typ; ")), "vad heter du vimo typ");
  const auto words = [&](std::string_view utf8) { return SplitQuestion(W(utf8), keys); };
  // The same words with the numbers swapped must score 0, because numbers must keep their order.
  EXPECT_EQ(Similarity(words("vad är 10 minus 7"), words("vad är 7 minus 10")), 0.0);
  EXPECT_DOUBLE_EQ(Similarity(words("vad är 10 minus 7"), words("Vad är 10 minus 7?")), 1.0);
  EXPECT_EQ(Similarity(words("jag mår bra"), words("du mår bra")), 0.0) << "a content word is missing";

  // Weighed by how often the starter brain's questions hold each word.
  std::ifstream brain(std::filesystem::path(VIMO_SOURCE_DIR) / "data" / "brain.txt", std::ios::binary);
  // Each question line follows a line holding only "*", so the flag set from one line marks the
  // next as a question.
  std::string line;
  bool question = false;
  while (std::getline(brain, line)) {
    // The brain file ends lines with CR LF; getline leaves the CR, which would otherwise end up in
    // the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Feeds every starter question to the keys, so each word's weight reflects how many questions
    // hold it.
    if (question) keys.SignatureOf(line, true);
    question = line == "*";
  }
  const auto weightOf = [&](std::string_view utf8) { return keys.Weight(keys.Word(W(utf8))); };
  EXPECT_LT(weightOf("vad"), 0.1);
  EXPECT_LT(weightOf("du"), weightOf("tycker"));
  EXPECT_EQ(weightOf("norge"), 1.0);
  EXPECT_EQ(weightOf("mordor"), 1.0) << "a word no question holds";
  EXPECT_EQ(weightOf("vimo"), 0.0);
  EXPECT_EQ(weightOf("egentligen"), 0.25) << "a rare light word keeps its kind's weight";
  EXPECT_EQ(weightOf("4711"), 1.0) << "numbers are not weighed by their count";
  const auto score = [&](std::string_view typed, std::string_view stored) {
    // Passing the keys weighs each word by its weight; the plain Similarity calls above give no
    // keys.
    return Similarity(words(typed), words(stored), nullptr, &keys);
  };
  // A single content word held in a long, mostly light question must stay below the near
  // threshold.
  EXPECT_LT(score("vad är det i norge då", "norge"), kNearThreshold);
  // Dropped words and inflected forms still reach the threshold when the content words agree.
  EXPECT_GE(score("huvudstad norge", "vad är huvudstaden i norge"), kNearThreshold);
  EXPECT_GT(score("huvudstaden i danmark", "vad är huvudstaden i danmark"),
            Similarity(words("huvudstaden i danmark"), words("vad är huvudstaden i danmark")))
      << "dropped question words, held by most questions, weigh less than their kind";
}

}  // namespace
