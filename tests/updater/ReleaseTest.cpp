// The signature, the executable check and the release tool: what a release is, and that what the
// maintainer's tool publishes is what the updater takes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/UpdateTrial.h"
#include "common/Windows1252.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/SyncTestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestServerSettings.h"
#include "tests/updater/ReleaseTestFiles.h"
#include "updater/Release.h"
#include "updater/UpdaterLogic.h"

namespace fs = std::filesystem;

namespace {

// Which changes a signature does not survive is checked end to end in the updater's tests; here
// what those cannot reach.
TEST(ReleaseSignature, KeysAndVersionForms) {
  const TestReleaseKey key;
  EXPECT_EQ(PublicKeyOf(key.pair.secretKey), key.pair.publicKey);
  EXPECT_FALSE(SignRelease("short", 10.0f, "program").has_value());
  EXPECT_FALSE(VerifyRelease(key.pair.publicKey.substr(1), 10.0f, "program", key.Sign("program", 10.0f)));
  // The version is signed in its shortest form, so "10", "10.0" and "+10" are one release.
  EXPECT_TRUE(
      VerifyRelease(key.pair.publicKey, ReleaseVersionFrom(" +10.0"), "program", key.Sign("program", 10.0f)));
  EXPECT_EQ(ReleaseVersionText(ReleaseVersionFrom("9.50")), "9.5");
  EXPECT_EQ(ReleaseVersionFrom("tio"), 0.0f);
}

TEST(ReleaseSignature, CompiledKeyAndHexText) {
  EXPECT_EQ(CompiledReleasePublicKey().size(), kReleasePublicKeySize)
      << "VIMO_RELEASE_PUBLIC_KEY is not a key";
  const std::string bytes("\x00\x7f\x80\xff", 4);
  EXPECT_EQ(EncodeHex(bytes), "007f80ff");
  EXPECT_EQ(DecodeHex(" 007F80ff\n"), bytes);
  EXPECT_FALSE(DecodeHex("007").has_value());
  EXPECT_FALSE(DecodeHex("0g").has_value());
  EXPECT_FALSE(DecodeHex("+1").has_value());
}

TEST(ReleaseExecutable, OnlyProgramsOfThisPlatformPass) {
  const std::string program = HealthyBuild();
  EXPECT_TRUE(IsExecutableForThisPlatform(program));
  EXPECT_FALSE(IsExecutableForThisPlatform(""));
  EXPECT_FALSE(IsExecutableForThisPlatform("#!/bin/sh\necho ran\n"));
  EXPECT_FALSE(IsExecutableForThisPlatform(program.substr(0, 40)));
#ifndef _WIN32
  std::string otherMachine = program;
  otherMachine[18] = static_cast<char>(otherMachine[18] + 1);
  EXPECT_FALSE(IsExecutableForThisPlatform(otherMachine));
  std::string otherWordSize = program;
  otherWordSize[4] = otherWordSize[4] == 2 ? 1 : 2;
  EXPECT_FALSE(IsExecutableForThisPlatform(otherWordSize));
  std::string objectFile = program;
  objectFile[16] = 1;
  EXPECT_FALSE(IsExecutableForThisPlatform(objectFile));
  std::string windowsImage(256, '\0');
  windowsImage.replace(0, 2, "MZ");
  windowsImage[60] = static_cast<char>(128);
  windowsImage.replace(128, 4, std::string("PE\0\0", 4));
  EXPECT_FALSE(IsExecutableForThisPlatform(windowsImage));
#endif
}

class ReleaseToolTest : public ::testing::Test {
 protected:
  // Runs the tool with the arguments; its exit code.
  int Tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VIMO_RELEASE_TOOL);
    return TestProcess(arguments, {}, work_ / "tool-output.txt").Finish(std::chrono::seconds(60));
  }

  TempFolder work_{"vimo-release-tool"};
  FtpTestServer server_;
};

TEST_F(ReleaseToolTest, PublishedReleaseIsInstalledByTheUpdater) {
  const fs::path secret = work_ / "release.key";
  ASSERT_EQ(Tool({"keygen", secret.string()}), 0);
  if (kPosixPermissions) {
    EXPECT_EQ(fs::status(secret).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
  }
  EXPECT_NE(Tool({"keygen", secret.string()}), 0) << "an existing key must never be overwritten";
  const std::string secretKey = DecodeHex(ReadBytes(secret)).value_or("");
  ASSERT_EQ(secretKey.size(), kReleaseSecretKeySize);

  // A script is no program for this platform: nothing is published.
  WriteBytes(work_ / "script", "#!/bin/sh\n");
  server_.WriteText("version.txt", "9,Ingen nyhet,1,250\r\n");
  EXPECT_EQ(Tool({"publish", secret.string(), (work_ / "script").string(), "10", server_.root().string()}),
            1);
  EXPECT_FALSE(server_.Exists(kRemoteProgram));
  EXPECT_EQ(server_.ReadText("version.txt"), "9,Ingen nyhet,1,250\r\n");

  ASSERT_EQ(Tool({"publish", secret.string(), VIMO_HEALTHY_RELEASE, "10.0", server_.root().string(),
                  "Snabbare, säkrare"}),
            0);
  // The holiday fields stay; the news is stored as every Vimo text file is.
  EXPECT_EQ(server_.ReadText("version.txt"), W("10,Snabbare| säkrare,1,250\r\n"));
  EXPECT_EQ(server_.ReadFile(kRemoteProgram), HealthyBuild());
  ASSERT_EQ(Tool({"sign", secret.string(), VIMO_HEALTHY_RELEASE, "10", (work_ / "Vimo.sig").string()}), 0);
  EXPECT_EQ(server_.ReadFile(kRemoteProgram + ".sig"), ReadBytes(work_ / "Vimo.sig"));

  // The program folder as the main program leaves it for the updater: the record it downloaded.
  TempFolder program("vimo-release-tool-program");
  WriteBytes(program / kProgram, "the old build\n");
  WriteBytes(program / "version.txt", server_.ReadText("version.txt"));
  struct : UpdaterView {
    void SetStatusText(const std::string&) override {}
    void SetNewsText(const std::string& text) override { news = text; }
    void SetDownloadEnabled(bool) override {}
    void CloseWindow() override {}
    std::string news;
  } view;
  ScriptedDialogs dialogs;
  RecordingPump pump;
  RecordingDesktop desktop;
  UpdateSafeguards safeguards;
  safeguards.releasePublicKey = PublicKeyOf(secretKey);
  safeguards.pollInterval = std::chrono::milliseconds(10);
  UpdaterLogic updater(view, dialogs, pump, desktop, SettingsFor(server_), program.path(), safeguards);
  updater.ShowAnnouncement();
  EXPECT_EQ(view.news, W("Snabbare, säkrare"));
  updater.DownloadRelease();

  EXPECT_TRUE(dialogs.shown().empty()) << server_.log();
  EXPECT_TRUE(updater.finished());
  EXPECT_EQ(ReadBytes(program / kProgram), HealthyBuild());
  EXPECT_EQ(ReadBytes(program / "new-build-ran.txt"), "ran\n");
  EXPECT_FALSE(fs::exists(TrialMarkerPath(program.path())));
  EXPECT_FALSE(fs::exists(PreviousProgramPath(program.path())));
}

}  // namespace
