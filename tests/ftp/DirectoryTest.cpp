/*
 * Drives a logged-in client against the local test server through listing, transfers, and file and
 * folder commands. Each listing fills Files, keyed by name with blanks as underscores and letter
 * case ignored, and a six-digit suffix added on clashes. Commands return an FtpOutcome that is
 * truthy on success and carries a code and the reported text on failure. Failures also reach the
 * listener as error events, whose texts begin with '!'.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "tests/ftp/FtpTestHelpers.h"

namespace {

class Directory : public ConnectedClientTest {};

TEST_F(Directory, EmptyDirectoryListsNothingWithoutEvents) {
  ASSERT_TRUE(ftp.ListDir());
  EXPECT_EQ(ftp.Files().Count(), 0);
  // An empty folder is not an error.
  EXPECT_TRUE(listener.errors.empty());
}

TEST_F(Directory, ListingKeysNamesAndReadsTheEntryFields) {
  server.WriteFile("my file.txt", std::string(532, 'a'));
  server.WriteFile("my_file.txt", "b");
  server.WriteFile("användare.txt", "c");
  std::filesystem::create_directories(server.root() / "Data");
  // A date long past is listed with its year and no time of day.
  using namespace std::chrono;
  const sys_seconds march2020 = sys_days{year{2020} / March / 4} + hours{5};
  server.SetLastWriteTime("my file.txt", march2020);
  ASSERT_TRUE(ftp.ListDir()) << testing::PrintToString(listener.errors);
  CFtpFiles& files = ftp.Files();
  ASSERT_EQ(files.Count(), 4);
  CFtpFile& blank = files.Item("my_file.txt");
  EXPECT_EQ(blank.FileName(), "my file.txt");  // listed first by the server
  // The real my_file.txt clashes with the key that my file.txt already took, so it gets the first
  // suffix.
  EXPECT_EQ(files.Item("my_file.txt000001").FileName(), "my_file.txt");
  EXPECT_EQ(blank.FileSizeStr(), "532 b");
  EXPECT_EQ(blank.FileSize(), 532.0);
  EXPECT_DOUBLE_EQ(blank.FileDate(), MakeFileDate(2020, 3, 4, 0, 0, 0));
  // Key lookup ignores letter case.
  EXPECT_TRUE(files.Item("DATA").IsDirectory());
  // The UTF-8 name written on the server comes back converted, and an upper-case key still finds
  // it.
  EXPECT_EQ(files.Item("ANV\xC4NDARE.TXT").FileName(), "anv\xE4ndare.txt");
  // Every entry of the root listing carries an empty path.
  for (CFtpFile& entry : files) EXPECT_EQ(entry.Path(), "");
  // A new listing starts the keys afresh.
  ASSERT_TRUE(ftp.ListDir("my_file.txt"));
  // Listing one name leaves only that entry, and its key has no suffix.
  ASSERT_EQ(files.Count(), 1);
  EXPECT_EQ(files.Item(1).FileName(), "my_file.txt");
  EXPECT_EQ(files.Item("my_file.txt").FileName(), "my_file.txt");
}

TEST_F(Directory, SizesAbove4GiBComeFromBothHalves) {
  { std::ofstream create(server.PathOf("huge.bin")); }
  std::filesystem::resize_file(server.PathOf("huge.bin"), 5368709120ull);  // sparse: no disk space used
  ASSERT_TRUE(ftp.ListDir());
  CFtpFile& huge = ftp.Files().Item("huge.bin");
  // 5368709120 is 1 × 2^32 + 0x40000000, so the size arrives split into these two 32-bit halves.
  EXPECT_EQ(huge.FileSizeHigh(), 1u);
  EXPECT_EQ(huge.FileSizeLow(), 0x40000000u);
  EXPECT_EQ(huge.FileSize(), 5368709120.0);
}

TEST_F(Directory, ListingSuppliesTheExpectedSizeForProgress) {
  server.WriteFile("sized.bin", PatternBytes(10000));
  // Listing first gives the client the file's size, which progress then reports as the expected
  // total.
  ASSERT_TRUE(ftp.ListDir());
  ftp.TransferType(2);
  ASSERT_TRUE(ftp.GetFile("sized.bin", local / "sized.bin"));
  ASSERT_FALSE(listener.progress.empty());
  EXPECT_EQ(listener.progress.back().size, 10000.0);
}

TEST_F(Directory, RenameDeleteAndDirectories) {
  server.WriteFile("brain2.txt", "backup");
  // Rename and delete take absolute paths here; after ChangeDir, later calls use relative names.
  EXPECT_TRUE(ftp.RenFile("/brain2.txt", "/brain_manuellbackup.txt"));
  EXPECT_EQ(server.ReadFile("brain_manuellbackup.txt"), "backup");
  EXPECT_FALSE(server.Exists("brain2.txt"));
  EXPECT_TRUE(ftp.DeleteFile("/brain_manuellbackup.txt"));
  EXPECT_FALSE(server.Exists("brain_manuellbackup.txt"));
  EXPECT_TRUE(listener.errors.empty()) << testing::PrintToString(listener.errors);

  EXPECT_EQ(ftp.GetCurrDir(), "/");
  EXPECT_TRUE(ftp.MakeDir("Data"));
  EXPECT_TRUE(std::filesystem::is_directory(server.root() / "Data"));
  server.WriteFile("Data/inner.txt", "inside");
  EXPECT_TRUE(ftp.ChangeDir("Data"));
  EXPECT_EQ(ftp.GetCurrDir(), "/Data");
  // Relative names now mean the new current directory.
  ASSERT_TRUE(ftp.GetFile("inner.txt", local / "inner.txt")) << testing::PrintToString(listener.errors);
  EXPECT_EQ(ReadBytes(local / "inner.txt"), "inside");
  EXPECT_TRUE(ftp.DeleteFile("inner.txt"));
  EXPECT_TRUE(ftp.ChangeDir("/"));
  EXPECT_TRUE(ftp.DeleteDir("Data"));
  EXPECT_FALSE(std::filesystem::exists(server.root() / "Data"));
  EXPECT_TRUE(listener.errors.empty()) << testing::PrintToString(listener.errors);
}

TEST_F(Directory, FailedCommandsReportTheServersReplyAndGiveItAsTheirOutcome) {
  std::vector<FtpOutcome> outcomes{ftp.DeleteFile("/missing.txt"), ftp.RenFile("/missing.txt", "/other.txt"),
                                   ftp.ChangeDir("nowhere"), ftp.DeleteDir("nowhere")};
  ASSERT_EQ(listener.errors.size(), 4u);
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const auto& error = listener.errors[i];
    EXPECT_FALSE(outcomes[i]);
    // Every failure has code 12003 and carries the server's 550 reply, CRLF included, as both its
    // outcome text and its event.
    EXPECT_EQ(outcomes[i].code, 12003);
    EXPECT_EQ(outcomes[i].text, error);
    EXPECT_EQ(error.rfind("!550 ", 0), 0u) << error;
    EXPECT_EQ(error.substr(error.size() - 2), "\r\n") << error;
  }
  EXPECT_EQ(ftp.GetCurrDir(), "/");
  // Despite the four failures just before, LastOutcome reads as success here, right after
  // GetCurrDir.
  EXPECT_TRUE(ftp.LastOutcome());
  FtpOutcome made = ftp.MakeDir("fine");  // the session is still good
  EXPECT_TRUE(made);
  EXPECT_EQ(made.code, 0);
  EXPECT_EQ(made.text, "");
  // Outcomes without an event: a name that is not there, and a cancelled chunked download.
  EXPECT_FALSE(ftp.FileExist("missing.txt"));
  EXPECT_TRUE(ftp.LastOutcome());
  server.WriteFile("big.bin", PatternBytes(5000));
  // A cancel set before the call makes the chunked download return code 12017, without an error
  // event.
  ftp.CancelTransfer(true);
  FtpOutcome cancelled = ftp.DownloadFile("big.bin", local / "big.bin");
  EXPECT_EQ(cancelled.code, 12017);
  EXPECT_EQ(cancelled.text, "!Operation cancelled");
  ftp.CloseConnection();
  FtpOutcome none = ftp.DeleteFile("fine");
  EXPECT_EQ(none.text, "!No session");
  // Only the closed session's failure added an event, so the missing name and the cancel raised
  // none.
  EXPECT_EQ(listener.errors.size(), 5u);
  EXPECT_EQ(listener.errors.back(), "!No session");
}

}  // namespace
