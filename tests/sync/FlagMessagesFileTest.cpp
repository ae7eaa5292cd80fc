// "medd.txt" on disk: reading its two messages and rewriting the users' line.

#include <gtest/gtest.h>

#include "common/Windows1252.h"
#include "sync/FlagMessagesFile.h"
#include "tests/support/SyncTestFiles.h"

namespace {

// Each test gets a fresh temporary folder, and "medd.txt" is not created until a test writes it,
// so a read before any write meets a missing file.
class FlagMessagesFileTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::filesystem::path file = folder / "medd.txt";
};

TEST_F(FlagMessagesFileTest, ReadsBothMessagesAsStored) {
  // The first line is the users' message and the second the admin's; bars and doubled blanks come
  // back exactly as stored.
  WriteBytes(file, W("Hej| alla!\r\nVimo är bäst|  typ\r\n"));
  const FlagMessages messages = ReadFlagMessages(file);
  EXPECT_EQ(messages.users, W("Hej| alla!"));
  EXPECT_EQ(messages.admin, W("Vimo är bäst|  typ"));

  // Files edited elsewhere may carry bare LF line ends.
  WriteBytes(file, "ett\ntv\xE5\n");
  EXPECT_EQ(ReadFlagMessages(file).admin, "tv\xE5");
}

// An empty first line still counts as a line, so "admin" stays the admin message rather than
// moving up to the users' slot.
TEST_F(FlagMessagesFileTest, MissingOrShortFileGivesEmptyMessages) {
  FlagMessages missing = ReadFlagMessages(file);
  EXPECT_EQ(missing.users, "");
  EXPECT_EQ(missing.admin, "");

  WriteBytes(file, "bara en rad\r\n");
  const FlagMessages oneLine = ReadFlagMessages(file);
  EXPECT_EQ(oneLine.users, "bara en rad");
  EXPECT_EQ(oneLine.admin, "");

  WriteBytes(file, "\r\nadmin\r\n");
  const FlagMessages emptyUsers = ReadFlagMessages(file);
  EXPECT_EQ(emptyUsers.users, "");
  EXPECT_EQ(emptyUsers.admin, "admin");
}

TEST_F(FlagMessagesFileTest, RewriteStoresCommasAsBarsAndKeepsTheAdminLineByteForByte) {
  WriteBytes(file, "gammalt\r\nAdmin| med \xF6 och slutblank \r\n");
  const FlagMessages before = ReadFlagMessages(file);

  // On write, each comma in the new users' message becomes a bar, while the admin text from the
  // earlier read is written back unchanged, trailing blank included.
  ASSERT_TRUE(WriteFlagMessages(file, W("Hej, hej, världen"), before.admin));
  EXPECT_EQ(ReadBytes(file), W("Hej| hej| världen\r\nAdmin| med ö och slutblank \r\n"));

  const FlagMessages after = ReadFlagMessages(file);
  EXPECT_EQ(after.users, W("Hej| hej| världen"));
  EXPECT_EQ(after.admin, before.admin);

  // A comma typed into the file by hand stays in its own line, leading blanks too.
  WriteBytes(file, "Hej, FALSK ADMIN\r\n  Hej alla, servern flyttar\r\n");
  const FlagMessages byHand = ReadFlagMessages(file);
  EXPECT_EQ(byHand.users, "Hej, FALSK ADMIN");
  ASSERT_TRUE(WriteFlagMessages(file, "ny", byHand.admin));
  // Only the users' line is replaced; the admin line keeps its comma and its two leading blanks.
  EXPECT_EQ(ReadBytes(file), "ny\r\n  Hej alla, servern flyttar\r\n");
}

TEST_F(FlagMessagesFileTest, LineBreaksInANewMessageCannotPushTheAdminLineAway) {
  // Each CR and each LF becomes one blank, so "\r\n" gives two. The message stays on one line and
  // the admin line stays second.
  ASSERT_TRUE(WriteFlagMessages(file, "rad ett\r\nrad tv\xE5\nrad tre\r", "admin"));
  const FlagMessages after = ReadFlagMessages(file);
  EXPECT_EQ(after.users, "rad ett  rad tv\xE5 rad tre ");
  EXPECT_EQ(after.admin, "admin");
}

}  // namespace
