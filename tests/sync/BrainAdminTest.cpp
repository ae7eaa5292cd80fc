// The administrator's rules without a server: which lessons are taken back, and how the brain's
// bytes change when they are.

#include <gtest/gtest.h>

#include "common/Windows1252.h"
#include "sync/BrainAdmin.h"

namespace {

TEST(BrainAdmin, UndoTouchesOnlyTheRecordsThatStillGiveTheLesson) {
  // A hand-edited brain: LF and CR LF mixed, a stray blank, a record cut short at the end.
  const std::string brain =
      "\r\n*\r\nq1\r\na1\r\n\n*\nkvar\n  med blank\n\r\n*\r\nq2\r\nny\r\n*\r\nq3\r\nandras\r\n*\r\nsist";
  const std::vector<LessonRecord> records = {
      {LessonRecord::Kind::Taught, "20261201 1000", "v", "q1", "a1", ""},
      {LessonRecord::Kind::Corrected, "20261202 1000", "v", "q2", "ny", "gammal"},
      {LessonRecord::Kind::Corrected, "20261203 1000", "v", "q3", "vandal", "gammal"},  // since changed
      {LessonRecord::Kind::Refused, "20261203 1000", "v", "q4", "fult", ""},
      {LessonRecord::Kind::Taught, "20261204 1000", "annan", "kvar", "  med blank", ""}};
  const auto vandals = SelectLessonRecords(records, 20261202, "v");
  ASSERT_EQ(vandals.size(), 3u);
  std::vector<RecordEdit> made;
  EXPECT_EQ(EditBrain(brain, UndoEdits(SelectLessonRecords(records, 0, "v")), &made),
            "\n*\nkvar\n  med blank\n\r\n*\r\nq2\r\ngammal\r\n*\r\nq3\r\nandras\r\n*\r\nsist");
  EXPECT_EQ(made.size(), 2u) << "the overtaken correction and the refused lesson change nothing";
}

TEST(BrainAdmin, BlockingRemovesHoldingRecordsAndListsEachWordOnce) {
  const BlockList blocked = BlockList::Parse(W("Fulord\r\nett dumt ord\r\n"));
  const std::string brain =
      W("*\r\nvad är FULÖRD\r\nsvar\r\n*\r\nhej\r\nett dumt ordspråk\r\n*\r\nx\r\nett dumt ord!\r\n");
  EXPECT_EQ(EditBrain(brain, BlockEdits(brain, blocked)), W("*\r\nhej\r\nett dumt ordspråk\r\n"));
  EXPECT_EQ(BlockListWith("Fulord\n\nannat\r\n", {W("FULORD"), "nytt"}, {"annat"}), "Fulord\r\nnytt\r\n");
  const LessonRecord record{LessonRecord::Kind::Corrected, "20261213 0742", "dator,1", "q", "a", "b"};
  EXPECT_EQ(ParseLessonRecords(LessonRecordLine(record) + "trasig rad\r\n").front().computer, "dator|1");
}

}  // namespace
