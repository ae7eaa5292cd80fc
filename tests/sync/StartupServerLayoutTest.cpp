// The readers of the server layout on canned text: the version record and the user list.

#include <gtest/gtest.h>

#include "common/Windows1252.h"
#include "sync/ServerLayout.h"
#include "tests/support/SyncTestFiles.h"

namespace {

TEST(VersionRecordTest, ReadsTheFourFieldsInOrder) {
  // The fields are comma-separated in the order version, news, holiday flag and interval; the news
  // may contain '|', and the trailing CR LF does not belong to the interval.
  const VersionRecord record = ParseVersionRecord(W("10,Nytt|bättre,0,100\r\n"));
  EXPECT_FLOAT_EQ(record.newestVersion, 10.0f);
  EXPECT_EQ(record.news, W("Nytt|bättre"));
  EXPECT_FLOAT_EQ(record.holidayFlag, 0.0f);
  EXPECT_FLOAT_EQ(record.holidayAnimationInterval, 100.0f);
  EXPECT_TRUE(record.IsNewerThan(9));
  EXPECT_FALSE(record.IsHoliday());
}

TEST(VersionRecordTest, OnlyExactlyOneIsAHoliday) {
  EXPECT_TRUE(ParseVersionRecord("9,x,1.0,80").IsHoliday());
  EXPECT_TRUE(ParseVersionRecord("9,x,1,80").IsHoliday());
  EXPECT_FALSE(ParseVersionRecord("9,x,1.5,80").IsHoliday());
  EXPECT_FALSE(ParseVersionRecord("9,x,2,80").IsHoliday());
  EXPECT_FALSE(ParseVersionRecord("9,x,0.99,80").IsHoliday());
}

TEST(VersionRecordTest, ComparesTheVersionAsAFloat) {
  EXPECT_FALSE(ParseVersionRecord("9,x,0,0").IsNewerThan(9));
  EXPECT_TRUE(ParseVersionRecord("9.5,x,0,0").IsNewerThan(9));
  EXPECT_FALSE(ParseVersionRecord("8.75,x,0,0").IsNewerThan(9));
  // The comparison is strictly greater than, so an equal version is never newer.
  EXPECT_FALSE(ParseVersionRecord("9.5,x,0,0").IsNewerThan(9.5f)) << "a 9.5 build is not older than itself";
  EXPECT_TRUE(ParseVersionRecord("10.1,x,0,0").IsNewerThan(10.0f));
  EXPECT_FLOAT_EQ(ParseVersionRecord("1,x,1,83.5").holidayAnimationInterval, 83.5f);
}

TEST(VersionRecordTest, MissingFieldsAnnounceNothing) {
  // Empty text yields no fields, and every number reads as 0.
  const VersionRecord empty = ParseVersionRecord("");
  EXPECT_FALSE(empty.IsNewerThan(9));
  EXPECT_FALSE(empty.IsHoliday());
  EXPECT_FLOAT_EQ(empty.holidayAnimationInterval, 0.0f);
  EXPECT_EQ(empty.news, "");

  // With only two fields, the holiday flag and the interval both default to 0.
  const VersionRecord two = ParseVersionRecord("12,Bara nyheter\r\n");
  EXPECT_TRUE(two.IsNewerThan(9));
  EXPECT_EQ(two.news, "Bara nyheter");
  EXPECT_FALSE(two.IsHoliday());
  EXPECT_FLOAT_EQ(two.holidayAnimationInterval, 0.0f);
}

TEST(VersionRecordTest, DamagedNumbersReadAsZero) {
  // "abc", "nan" and "inf" all read as 0, so nothing is announced.
  const VersionRecord record = ParseVersionRecord("abc,x,nan,inf");
  EXPECT_FALSE(record.IsNewerThan(9));
  EXPECT_FALSE(record.IsHoliday());
  EXPECT_FLOAT_EQ(record.holidayAnimationInterval, 0.0f);
  // Blanks before a number are skipped by the item reader; a sign is allowed.
  EXPECT_TRUE(ParseVersionRecord("  +10,x,  1,  50").IsHoliday());
  EXPECT_FLOAT_EQ(ParseVersionRecord("  +10,x,  1,  50").newestVersion, 10.0f);
}

TEST(VersionRecordTest, AnAbsentFileIsNoRecord) {
  TempFolder folder;
  // An absent file gives no record at all, which is different from an empty record with zero
  // fields.
  EXPECT_FALSE(ReadVersionRecord(folder / "version.txt").has_value());
  WriteBytes(folder / "version.txt", "9,x,1,120\r\n");
  const auto record = ReadVersionRecord(folder / "version.txt");
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(record->IsHoliday());
}

TEST(UserListTest, CountsTheLineBreaks) {
  EXPECT_EQ(CountUsers("alfa\r\nbeta\r\ngamma\r\n"), 3);
  // A last name without a CR LF is not counted.
  EXPECT_EQ(CountUsers("alfa\r\nbeta\r\ngamma"), 2);
  EXPECT_EQ(CountUsers(""), 0);
  // A damaged list is counted as it is: lone LFs are not CR LF line breaks.
  EXPECT_EQ(CountUsers("alfa\nbeta\r\n"), 1);
}

TEST(UserListTest, FindsNamesExactly) {
  const std::string list = "alfa\r\nBeta\r\ngamma";
  EXPECT_TRUE(UserListContains(list, "alfa"));
  EXPECT_TRUE(UserListContains(list, "gamma"));
  // Names must match a whole line with the same case: "Beta" is not "beta", and "alf" is only a
  // prefix of "alfa".
  EXPECT_FALSE(UserListContains(list, "beta"));
  EXPECT_FALSE(UserListContains(list, "alf"));
  EXPECT_FALSE(UserListContains("", "alfa"));
}

TEST(UserListTest, AppendsTheNameOnALineOfItsOwn) {
  EXPECT_EQ(UserListWithName("alfa\r\n", "beta"), "alfa\r\nbeta\r\n");
  // An empty list gets no line break in front of the new name.
  EXPECT_EQ(UserListWithName("", "beta"), "beta\r\n");
  // Without a final line break the new name must not run into the last one.
  EXPECT_EQ(UserListWithName("alfa", "beta"), "alfa\r\nbeta\r\n");
}

}  // namespace
