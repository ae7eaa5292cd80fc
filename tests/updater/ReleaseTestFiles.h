#pragma once
// Releases for the updater tests: real builds that the updater can start, signed by a key made for
// the test, and put on a test server the way the release tool publishes them.

#include <string>

#include "common/Settings.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/SyncTestFiles.h"
#include "updater/Release.h"

// The program's file in the program folder and on the server (without the leading slash), as this
// platform names them ("Vimo" here, "Vimo.exe" on Windows), and the updater's.
inline const std::string kProgram = kMainProgramFile;
inline const std::string kRemoteProgram = kRemoteMainProgram + 1;
inline const std::string kUpdater = kUpdaterProgramFile;

// Windows keeps no permission bits but a read-only flag, and runs any file named .exe: the checks
// of modes hold on POSIX systems only.
#ifdef _WIN32
inline constexpr bool kPosixPermissions = false;
#else
inline constexpr bool kPosixPermissions = true;
#endif

// A real program of this platform that confirms its start, and one that dies before it does.
inline std::string HealthyBuild() {
  return ReadBytes(VIMO_HEALTHY_RELEASE);
}
inline std::string DyingBuild() {
  return ReadBytes(VIMO_DYING_RELEASE);
}

struct TestReleaseKey {
  ReleaseKeyPair pair = GenerateReleaseKeyPair();

  std::string Sign(const std::string& program, float version) const {
    return SignRelease(pair.secretKey, version, program).value();
  }
  // The program and its signature for `version` on the server.
  void Publish(const RealFtpServer& server, const std::string& program, float version) const {
    server.WriteFile(kRemoteProgram, program);
    server.WriteFile(kRemoteProgram + ".sig", Sign(program, version));
  }
};
