#pragma once
// Writing the files every copy of the program shares, built only from what every FTP server offers:
//
// - The lock is "/vimo.lock": MKD of a folder that exists fails, so at most one copy holds it. The
//   holder marks it with a folder of its own inside ("/vimo.lock/<owner>") and checks that mark
//   before it puts anything in place, so a holder whose lock was broken never overwrites the work
//   of the copy that broke it. While it holds the lock it touches the folder at least every
//   LockTiming::refreshSeconds (a folder made and removed inside it), so the folder's listing time
//   says when its holder was last alive.
// - A lock's age is judged on the server's clock alone: the copy makes a probe folder of its own
//   beside the lock and lists both at once, so neither this computer's clock nor the zone the server
//   lists its times in can make a live lock look stale or a dead one young. A lock older than
//   LockTiming::staleAfterSeconds is looked at again right before it is broken, and broken only
//   when it is unchanged. A file named "vimo.lock" is aged and removed like the folder.
// - A file is put in place by uploading it under a temporary name beside the target
//   ("<name>.upload-<random>") and renaming that over the target. A server that refuses to rename
//   onto an existing name gets the old target renamed aside first (under a name of the same kind),
//   once the temporary is confirmed on the server whole; if the rename still fails, the old target
//   is put back. Readers never see half a file, and no failure leaves the server without one.
//
// Everything here runs on the caller's CFtp, synchronously, and tells its outcome as a value: a failure
// whose reply is an answer (the lock exists, the rename is refused) is handled here, and what the user
// is to hear of is handed back for the caller to show. Nothing here shows or prints anything.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Platform.h"
#include "ftp/CFtp.h"

namespace remote {
inline constexpr std::string_view kLockFolder = "/vimo.lock";
inline constexpr std::string_view kUploadInfix = ".upload-";
// A folder a copy makes beside the lock for a moment, to read the server's clock in its listing.
inline constexpr std::string_view kClockProbePrefix = "vimo.probe-";
}  // namespace remote

struct LockTiming {
  // A lock not touched by its holder for longer than this is stale.
  int staleAfterSeconds = 120;
  // How long Acquire waits for a live lock before it gives up (0: one attempt only).
  int waitLimitMs = 30000;
  // The pause between two attempts.
  int retryMs = 500;
  // How often a holder touches its lock.
  int refreshSeconds = 30;
};

// Seconds on this computer's clock. Only ever used to measure how long this copy has held the lock,
// never compared with a time from the server.
using UtcClock = std::function<std::int64_t()>;
std::int64_t SystemUtcSeconds();

// A random hex text of 16 digits, for owner marks and temporary names.
std::string RandomHexName();

// One entry of the login folder as a listing showed it; `listedAt` is in the listing's own time,
// comparable only with times of the same listing.
struct ListedEntry {
  std::string name;  // without the leading "/"
  bool isFolder = false;
  double size = 0;
  std::int64_t listedAt = 0;
};

// The listing resolution: LIST gives the time of recent files to the minute, cut off; MLSD to the
// second.
inline constexpr std::int64_t kListingResolutionSeconds = 60;
inline constexpr std::int64_t kExactListingResolutionSeconds = 1;

// The login folder listed once, with a probe made just before: `serverNow` is the probe's listing
// time, the server's "now" in the listing's terms (absent when no probe could be made). Only the
// names the shared files use are kept (IsSharedName), so the folder may hold any number of others.
struct RootListing {
  std::vector<ListedEntry> entries;
  std::optional<std::int64_t> serverNow;
  // Whether the times are the server's own full times (MLSD), years and seconds included; then
  // `serverNow` also gives the server's calendar day. Otherwise dates without a year are placed
  // around the probe's own line, which makes ages right but says nothing of the year.
  bool exactTimes = false;
  std::int64_t resolutionSeconds = kListingResolutionSeconds;

  const ListedEntry* Find(std::string_view name) const;
  // How old an entry is by the server's clock; absent without a probe.
  std::optional<std::int64_t> AgeOf(const ListedEntry& entry) const;
  // Whether the entry was last touched more than `boundSeconds` ago, or dated in the future by more
  // than the listing's resolution (a clock nobody can trust). False without a probe.
  bool OlderThan(const ListedEntry& entry, std::int64_t boundSeconds) const;
  // The server's calendar day (yyyymmdd), when the listing gives the server's full time.
  std::optional<int> ServerToday() const;
};

// The calendar day (yyyymmdd) of a listing time.
int DayOf(std::int64_t listedSeconds);

// The names of the login folder that the shared files use: the brain and its copies ("brain…"), the
// lock and the probes ("vimo.…"), and every temporary ("….upload-…").
bool IsSharedName(std::string_view name);

// Lists "/" as it is; nothing when the listing fails.
std::optional<RootListing> ListRoot(CFtp& ftp);
// Lists "/" with a probe of `owner`'s made just before and removed after. Nothing when the listing
// itself fails.
std::optional<RootListing> ListRootWithProbe(CFtp& ftp, const std::string& owner);

// How far a dead lock's removal goes into what it holds: folders deep, and entries in all.
inline constexpr int kLockRemovalDepth = 4;
inline constexpr int kLockRemovalEntries = 200;

class ServerLock {
 public:
  // The CFtp, waiter and clock are borrowed and must outlive the lock.
  ServerLock(CFtp& ftp, Waiter& waiter, LockTiming timing = {}, UtcClock now = SystemUtcSeconds);
  // Releases the lock if it is still held.
  ~ServerLock();
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;

  // Takes the lock, breaking a stale one. While another copy holds a live one it waits, at most
  // waitLimitMs in all, calling onWaiting before the first pause. False when the wait ran out or
  // the server failed; failure() then says why.
  bool Acquire(const std::function<void()>& onWaiting = {});
  // Whether the lock is still this holder's (nobody broke it as stale meanwhile).
  bool StillHeld();
  // Touches the lock when refreshSeconds have passed since it was last touched. Between calls on
  // the lock's own CFtp; `duringTransfer` when the CFtp is busy with a transfer (a progress event),
  // which a second session of the same account then does, if the server lets it in.
  void RefreshIfDue(bool duringTransfer = false);
  void Release();

  bool held() const { return held_; }
  // Why Acquire failed, as an error text beginning with "!".
  const std::string& failure() const { return failure_; }
  const std::string& owner() const { return owner_; }

 private:
  // The lock as one look saw it.
  struct Sight {
    bool present = false;
    bool isFolder = true;
    std::int64_t listedAt = 0;
    bool stale = false;
    bool aged = false;  // the listing had the server's "now", so `stale` means something
    std::vector<std::string> marks;
    bool operator==(const Sight& other) const {
      return present == other.present && isFolder == other.isFolder && listedAt == other.listedAt &&
             marks == other.marks;
    }
  };
  enum class Found { Absent, Live, Stale, Unknown };
  Found Judge(const Sight& sight) const;
  std::optional<Sight> Look(bool withProbe);
  // Breaks the lock if it is still as `seen`; false when it changed meanwhile.
  bool BreakIfUnchanged(const Sight& seen);
  void Touch(CFtp& ftp);

  CFtp& ftp_;
  Waiter& waiter_;
  LockTiming timing_;
  UtcClock now_;
  std::string owner_;
  bool held_ = false;
  std::int64_t touchedAt_ = 0;
  std::unique_ptr<CFtp> keeper_;
  bool keeperFailed_ = false;
  std::string failure_;
};

// The most a download of each kind of shared file may bring: the version record and the flag
// messages are a line or two, the user list a line per computer.
inline constexpr std::uint64_t kSmallFileMaxBytes = 64u << 10;
// The most a download of the brain or one of its copies may bring (the client's own bound). A
// "/brain.txt" listed larger, or listed as a folder, cannot be fetched and is repaired like a
// missing one.
inline constexpr std::uint64_t kBrainMaxBytes = 256u << 20;
// Whether the listed "/brain.txt" can be fetched at all (a file within kBrainMaxBytes).
bool Fetchable(const ListedEntry& brain);
inline constexpr std::uint64_t kUserListMaxBytes = 16u << 20;
// The flag messages file is two lines, but anyone with the account can make it larger; a change of
// the users' line must still find the administrator's line after it.
inline constexpr std::uint64_t kFlagMessagesMaxBytes = 1u << 20;

// Bounds what the next downloads of the CFtp may bring (0: the client's own bound).
void CapDownloads(CFtp& ftp, std::uint64_t maxBytes);

// The sizes a server may list for a text file uploaded in ASCII mode: its bytes as they are, or
// with every CR LF kept as LF.
bool ListedSizeFits(double listedSize, const std::filesystem::path& localFile);

// What putting a file in place came to: placed, failed on a call whose outcome the user is to hear of,
// or abandoned with nothing the server said (the caller's `keepGoing` said no, or the temporary
// vanished before it could be put in place).
struct Placement {
  enum class Result { Placed, Failed, Abandoned };
  Result result = Result::Placed;
  FtpOutcome failure;  // the failing call's outcome, when Failed
  explicit operator bool() const { return result == Result::Placed; }
  // Why it was not placed: the failing call's text, or `abandoned` when nothing failed.
  std::string Why(std::string_view abandoned) const {
    return result == Result::Failed ? failure.text : std::string(abandoned);
  }
};

// Uploads the local file under a temporary name beside `remoteName` and puts it in place (see the
// top of this file). On failure the target is as it was, or, where the server let it be renamed
// aside and not back, present under a temporary name that the brain's repair finds. `keepGoing` is
// asked before anything is put in place; answering false abandons the upload (used to check the
// lock is still held).
Placement UploadInPlace(CFtp& ftp, const std::filesystem::path& localFile, const std::string& remoteName,
                        const std::function<bool()>& keepGoing = {});

// Removes what failed attempts left in the login folder: temporaries of `lockedNames` (only ever
// written under the lock, which the caller holds), other temporaries and probes once they are older
// than `staleAfterSeconds` by the server's clock. A temporary of the brain is kept while it may be
// the newest whole copy: while "/brain.txt" is missing or smaller than it, for a day.
void RemoveLeftoverUploads(CFtp& ftp, std::initializer_list<std::string_view> lockedNames,
                           int staleAfterSeconds, const std::string& owner);
