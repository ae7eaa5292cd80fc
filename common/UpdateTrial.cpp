/*
 * Keeps the state of trying out a newly installed program in small text files beside the main
 * program, and decides from them whether an offered release should be skipped. Version files hold
 * one float per CR LF ended line, written in VersionText's shortest fixed form so that they read
 * back to the same value. A trial is marked by a file holding its version. A healthy start removes
 * that marker, while a revert puts the previous program back, records the version as failed and
 * then removes the marker. An updater holds a lock on the watch file, so another process reverts a
 * trial only when no updater holds that lock.
 */
#include "common/UpdateTrial.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/Settings.h"
#include "common/TextFile.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Enough to remember every refusal a user will meet, small enough that a server announcing a new
// bogus number at every start cannot grow the file without bound.
constexpr std::size_t kRefusalsKept = 32;

// Every path here is the main program's file name with a suffix appended, in the given folder: the
// suffix ".trial" gives "<program name>.trial".
fs::path BesideProgram(const fs::path& programFolder, const char* suffix) {
  return programFolder / PathFromUtf8(std::string(kMainProgramFile) + suffix);
}

// Reads only the leading number of a line and ignores any text after it, so "1.5 beta" gives 1.5.
// Leading blanks or a "+" make the line unreadable, because from_chars accepts neither.
std::optional<float> VersionFrom(std::string_view line) {
  float version = 0.0f;
  const auto result = std::from_chars(line.data(), line.data() + line.size(), version);
  // "inf" as the installed version would block every release for good.
  if (result.ec != std::errc() || !std::isfinite(version)) return std::nullopt;
  return version;
}

// Every version of a file of version lines, in file order; unreadable lines are skipped.
std::vector<float> ReadVersions(const fs::path& file) {
  std::vector<float> versions;
  const auto bytes = ReadFileBytes(file);
  if (!bytes) return versions;
  std::string_view rest(*bytes);
  while (!rest.empty()) {
    // A line ends at the first CR or LF, or at the end of the text for the last line.
    const auto end = std::min(rest.find_first_of("\r\n"), rest.size());
    if (const auto version = VersionFrom(rest.substr(0, end))) versions.push_back(*version);
    // Skips the whole run of CR and LF characters, so blank lines vanish: "1.5\r\n\r\n2" yields
    // {1.5, 2}. Each pass removes at least one character, so the loop always ends.
    rest.remove_prefix(std::min(rest.find_first_not_of("\r\n", end), rest.size()));
  }
  return versions;
}

std::optional<float> ReadVersion(const fs::path& file) {
  const auto versions = ReadVersions(file);
  // Only the first readable version counts. A missing file, an empty one or one with no readable
  // line gives nothing.
  if (versions.empty()) return std::nullopt;
  return versions.front();
}

bool WriteVersions(const fs::path& file, const std::vector<float>& versions) {
  // An empty list removes the file instead of writing an empty one, so readers see "no versions"
  // just as they do for a missing file.
  if (versions.empty()) return RemoveFile(file);
  std::string text;
  // Written in VersionText's form, which VersionFrom reads back to exactly the same float; that is
  // why the exact comparisons elsewhere in this file hold.
  for (const float version : versions) text += VersionText(version) + "\r\n";
  return WriteFileDurably(file, text);
}

}  // namespace

fs::path PreviousProgramPath(const fs::path& programFolder) {
  return BesideProgram(programFolder, ".previous");
}

fs::path TrialMarkerPath(const fs::path& programFolder) {
  return BesideProgram(programFolder, ".trial");
}

fs::path TrialWatchPath(const fs::path& programFolder) {
  return BesideProgram(programFolder, ".watch");
}

fs::path FailedReleasePath(const fs::path& programFolder) {
  return BesideProgram(programFolder, ".failed");
}

fs::path RefusedReleasesPath(const fs::path& programFolder) {
  return BesideProgram(programFolder, ".refused");
}

fs::path InstalledVersionPath(const fs::path& programFolder) {
  return BesideProgram(programFolder, ".version");
}

// Fixed notation without a precision gives the shortest digits that read back to the same float,
// and never an exponent: 2.0f gives "2" and 1.5f gives "1.5".
std::string VersionText(float version) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, version, std::chars_format::fixed).ptr;
  return std::string(text, end);
}

// Once the marker is gone, RevertAbandonedTrial leaves this release alone.
void ConfirmHealthyStart(const fs::path& programFolder) {
  RemoveFile(TrialMarkerPath(programFolder));
}

// Nothing when no trial is running or when its marker holds no readable version.
std::optional<float> TrialVersion(const fs::path& programFolder) {
  return ReadVersion(TrialMarkerPath(programFolder));
}

float InstalledVersion(const fs::path& programFolder) {
  const float compiled = kProgramVersion;
  // A recorded version can only raise the answer above the compiled-in one. With 2.0 compiled and
  // 1.5 recorded the result is 2.0, and a missing file gives the compiled version.
  return std::max(compiled, ReadVersion(InstalledVersionPath(programFolder)).value_or(compiled));
}

bool RecordInstalledVersion(const fs::path& programFolder, float version) {
  // Replaces the whole file with this one version and writes it durably.
  return WriteVersions(InstalledVersionPath(programFolder), {version});
}

void RecordFailedRelease(const fs::path& programFolder, float version) {
  // Only the newest failure is kept, because each call overwrites the file. ReleaseFailedHere then
  // skips every version up to it.
  WriteVersions(FailedReleasePath(programFolder), {version});
}

void RecordRefusedRelease(const fs::path& programFolder, float version) {
  auto refused = ReadVersions(RefusedReleasesPath(programFolder));
  // A version that was already refused leaves the file untouched, so repeated refusals cost no
  // write.
  if (std::find(refused.begin(), refused.end(), version) != refused.end()) return;
  refused.push_back(version);
  // Keeps the newest entries by dropping from the front, where the oldest were appended: with 33
  // entries, the first one goes.
  if (refused.size() > kRefusalsKept) refused.erase(refused.begin(), refused.end() - kRefusalsKept);
  WriteVersions(RefusedReleasesPath(programFolder), refused);
}

void ForgetRefusalsUpTo(const fs::path& programFolder, float version) {
  auto refused = ReadVersions(RefusedReleasesPath(programFolder));
  // Drops every refusal at or below the version. Nothing is written when none matches, and
  // removing all of them deletes the file through WriteVersions.
  const auto kept = std::remove_if(refused.begin(), refused.end(), [&](float old) { return old <= version; });
  if (kept == refused.end()) return;
  refused.erase(kept, refused.end());
  WriteVersions(RefusedReleasesPath(programFolder), refused);
}

bool ReleaseFailedHere(const fs::path& programFolder, float version) {
  // True means skip the version: it is not newer than the installed one, or the last failed
  // release is at or above it, or it was refused before. Example: with 2.0 installed, 2.5 failed
  // and {3.1} refused, 2.4, 2.5 and 3.1 are skipped and 3.0 is offered.
  if (version <= InstalledVersion(programFolder)) return true;
  if (const auto failed = ReadVersion(FailedReleasePath(programFolder)); failed && *failed >= version)
    return true;
  const auto refused = ReadVersions(RefusedReleasesPath(programFolder));
  return std::find(refused.begin(), refused.end(), version) != refused.end();
}

// Returns a held lock on the watch file, which it creates when missing. The result is nothing when
// the file cannot be opened or another process already holds the lock. The lock lasts as long as
// the returned object.
std::unique_ptr<TrialWatch> TrialWatch::TryTake(const fs::path& programFolder) {
  const fs::path file = TrialWatchPath(programFolder);
#ifdef _WIN32
  // Not inheritable (no security attributes), so a started program never holds the lock.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  OVERLAPPED whole{};
  // Locks one byte at offset 0 without waiting, so a live holder elsewhere makes this fail at once
  // instead of blocking.
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::unique_ptr<TrialWatch>(new TrialWatch(reinterpret_cast<std::intptr_t>(handle)));
#else
  // Close-on-exec: the new program must not keep the lock alive after its updater has died.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return nullptr;
  // flock locks the whole file without blocking, so a holder elsewhere makes this fail at once.
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<TrialWatch>(new TrialWatch(descriptor));
#endif
}

// Unlocks the same one-byte range that TryTake locked, then closes the handle, which ends the
// lock.
TrialWatch::~TrialWatch() {
#ifdef _WIN32
  const auto handle = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED whole{};
  UnlockFileEx(handle, 0, 1, 0, &whole);
  CloseHandle(handle);
#else
  ::flock(static_cast<int>(handle_), LOCK_UN);
  ::close(static_cast<int>(handle_));
#endif
}

// Returns true only when a previous program was put back. A failed rename returns before anything
// else changes, so the trial can be reverted again later. With no previous program, the failure is
// still recorded and the marker removed.
bool RevertTrial(const fs::path& programFolder) {
  const fs::path previous = PreviousProgramPath(programFolder);
  bool restored = false;
  if (FileExists(previous)) {
    std::error_code error;
    fs::rename(previous, programFolder / kMainProgramFile, error);
    if (error) return false;
    restored = true;
  }
  // Written durably, which also makes the rename above durable before the marker goes.
  if (const auto version = TrialVersion(programFolder)) RecordFailedRelease(programFolder, *version);
  // The marker goes last, so a crash before this point leaves a trial that is reverted again, and
  // that second revert rewrites the same failed version.
  RemoveFile(TrialMarkerPath(programFolder));
  return restored;
}

// Reverts only a trial whose marker exists and whose updater no longer holds the watch lock, and
// returns whether a previous program was restored. The lock is released when watch leaves scope,
// after the revert.
bool RevertAbandonedTrial(const fs::path& programFolder) {
  // This check comes first, so a normal start without a trial never creates or locks the watch
  // file.
  if (!FileExists(TrialMarkerPath(programFolder))) return false;
  const auto watch = TrialWatch::TryTake(programFolder);
  // Asked again under the lock: the updater that held it may just have ended the trial.
  if (!watch || !FileExists(TrialMarkerPath(programFolder))) return false;
  return RevertTrial(programFolder);
}
