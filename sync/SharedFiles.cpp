#include "sync/SharedFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "common/TextFile.h"
#include "common/Windows1252.h"
#include "sync/ServerLayout.h"

namespace {

// CFtpFile::FileDate counts days from 1899-12-30; 1970-01-01 is day 25569.
constexpr double kUnixEpochFileDate = 25569.0;
constexpr double kSecondsPerDay = 86400.0;
// A temporary of the brain that is larger than the brain is kept this long for the repair.
constexpr std::int64_t kBrainCandidateKeepSeconds = 86400;

std::int64_t SecondsOf(const CFtpFile& entry) {
  return static_cast<std::int64_t>(std::llround((entry.FileDate() - kUnixEpochFileDate) * kSecondsPerDay));
}

std::string WithoutLeadingSlash(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return std::string(name);
}

std::string LockPath() {
  return std::string(remote::kLockFolder);
}

std::string ProbePath(const std::string& owner) {
  return "/" + std::string(remote::kClockProbePrefix) + owner;
}

// Whether `name` is a temporary of `target` ("brain.txt.upload-…" for "brain.txt").
bool IsTemporaryOf(const std::string& name, std::string_view target) {
  const std::string prefix = WithoutLeadingSlash(target) + std::string(remote::kUploadInfix);
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

// Removes `folder` with everything in it, `depth` folders deep at most, spending one of `budget`
// for every entry; false when something would not go or the bounds were reached.
bool RemoveFolderTree(CFtp& ftp, const std::string& folder, int depth, int& budget) {
  if (!ftp.ListDir(folder + "/", true)) return false;
  std::vector<std::pair<std::string, bool>> inside;
  for (const CFtpFile& entry : ftp.Files()) inside.emplace_back(entry.FileName(), entry.IsDirectory());
  for (const auto& [name, isFolder] : inside) {
    if (--budget < 0) return false;
    const std::string path = folder + "/" + name;
    const bool removed = isFolder ? depth > 0 && RemoveFolderTree(ftp, path, depth - 1, budget)
                                  : static_cast<bool>(ftp.DeleteFile(path));
    if (!removed) return false;
  }
  return ftp.DeleteDir(folder);
}

}  // namespace

std::int64_t SystemUtcSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string RandomHexName() {
  std::random_device device;
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", device(), device());
  return text;
}

const ListedEntry* RootListing::Find(std::string_view name) const {
  const std::string wanted = WithoutLeadingSlash(name);
  for (const ListedEntry& entry : entries) {
    if (entry.name == wanted) return &entry;
  }
  return nullptr;
}

std::optional<std::int64_t> RootListing::AgeOf(const ListedEntry& entry) const {
  if (!serverNow) return std::nullopt;
  return *serverNow - entry.listedAt;
}

bool RootListing::OlderThan(const ListedEntry& entry, std::int64_t boundSeconds) const {
  const std::optional<std::int64_t> age = AgeOf(entry);
  return age && (*age > boundSeconds + resolutionSeconds || *age < -resolutionSeconds);
}

std::optional<int> RootListing::ServerToday() const {
  if (!serverNow || !exactTimes) return std::nullopt;
  return DayOf(*serverNow);
}

bool IsSharedName(std::string_view name) {
  return name.starts_with("brain") || name.starts_with("vimo.") ||
         name.find(remote::kUploadInfix) != std::string_view::npos;
}

int DayOf(std::int64_t listedSeconds) {
  using namespace std::chrono;
  const year_month_day date{floor<days>(sys_seconds{seconds{listedSeconds}})};
  return static_cast<int>(date.year()) * 10000 + static_cast<int>(static_cast<unsigned>(date.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(date.day()));
}

namespace {

void AddMissing(CFtp& ftp, RootListing& listing, const std::string& anchor) {
  for (const std::string_view name : {std::string_view(anchor), remote::kLockFolder, remote::kBrain,
                                      remote::kBrainBackup, remote::kBrainManualBackup}) {
    if (name.empty() || listing.Find(name) != nullptr) continue;
    if (!ftp.ListEntry("/" + WithoutLeadingSlash(name))) return;
    for (const CFtpFile& file : ftp.Files()) {
      listing.entries.push_back(
          {WithoutLeadingSlash(name), file.IsDirectory(), file.FileSize(), SecondsOf(file)});
    }
  }
}

std::optional<RootListing> ListRootAround(CFtp& ftp, const std::string& anchor) {
  bool exact = false;
  if (!ftp.ListDirSelected("/", IsSharedName, anchor, exact)) return std::nullopt;
  RootListing listing;
  listing.exactTimes = exact;
  listing.resolutionSeconds = exact ? kExactListingResolutionSeconds : kListingResolutionSeconds;
  for (const CFtpFile& file : ftp.Files()) {
    listing.entries.push_back({file.FileName(), file.IsDirectory(), file.FileSize(), SecondsOf(file)});
  }
  // A server may list only part of a long folder (pure-ftpd shows 10 000 names): the names the brain
  // and the lock cannot do without are asked for one by one when the listing did not show them.
  if (exact) AddMissing(ftp, listing, anchor);
  return listing;
}

}  // namespace

std::optional<RootListing> ListRoot(CFtp& ftp) {
  return ListRootAround(ftp, "");
}

std::optional<RootListing> ListRootWithProbe(CFtp& ftp, const std::string& owner) {
  const std::string probe = ProbePath(owner);
  const bool probed = static_cast<bool>(ftp.MakeDir(probe));
  std::optional<RootListing> listing = ListRootAround(ftp, probed ? WithoutLeadingSlash(probe) : "");
  if (probed) {
    if (listing) {
      if (const ListedEntry* own = listing->Find(probe)) listing->serverNow = own->listedAt;
    }
    ftp.DeleteDir(probe);
  }
  return listing;
}

ServerLock::ServerLock(CFtp& ftp, Waiter& waiter, LockTiming timing, UtcClock now)
    : ftp_(ftp), waiter_(waiter), timing_(timing), now_(std::move(now)), owner_(RandomHexName()) {}

ServerLock::~ServerLock() {
  if (held_) Release();
}

bool ServerLock::Acquire(const std::function<void()>& onWaiting) {
  failure_.clear();
  int waited = 0;
  bool told = false;
  while (true) {
    if (ftp_.MakeDir(LockPath())) {
      held_ = true;
      touchedAt_ = now_();
      // Without its mark the lock still keeps others out; only the check before putting a file
      // in place would then fail, which abandons the work safely.
      ftp_.MakeDir(LockPath() + "/" + owner_);
      return true;
    }
    const std::optional<Sight> sight = Look(true);
    switch (sight ? Judge(*sight) : Found::Unknown) {
      case Found::Stale:
        // Broken at most once a turn; one that will not go is waited out like a live one.
        if (BreakIfUnchanged(*sight)) continue;
        break;
      case Found::Absent:
        // Released between our attempt and the look: try again, counting the turn.
        break;
      case Found::Unknown:
        failure_ = W("!Kunde inte läsa låset på servern.");
        return false;
      case Found::Live:
        break;
    }
    if (waited >= timing_.waitLimitMs) {
      failure_ = W("!En annan Vimo laddar upp just nu; försök igen om en stund.");
      return false;
    }
    if (!told && onWaiting) onWaiting();
    told = true;
    waiter_.Wait(timing_.retryMs);
    waited += timing_.retryMs;
  }
}

ServerLock::Found ServerLock::Judge(const Sight& sight) const {
  if (!sight.present) return Found::Absent;
  // Without the server's "now" the age is unknown; this computer's clock is no substitute.
  if (!sight.aged) return Found::Unknown;
  return sight.stale ? Found::Stale : Found::Live;
}

std::optional<ServerLock::Sight> ServerLock::Look(bool withProbe) {
  const std::optional<RootListing> listing = withProbe ? ListRootWithProbe(ftp_, owner_) : ListRoot(ftp_);
  if (!listing) return std::nullopt;
  Sight sight;
  const ListedEntry* lock = listing->Find(remote::kLockFolder);
  if (lock == nullptr) return sight;
  sight.present = true;
  sight.isFolder = lock->isFolder;
  sight.listedAt = lock->listedAt;
  sight.aged = listing->serverNow.has_value();
  sight.stale = listing->OlderThan(*lock, timing_.staleAfterSeconds);
  if (sight.isFolder) {
    if (!ftp_.ListDir(LockPath() + "/", true)) return std::nullopt;
    for (const CFtpFile& entry : ftp_.Files()) sight.marks.push_back(entry.FileName());
    std::sort(sight.marks.begin(), sight.marks.end());
  }
  return sight;
}

bool ServerLock::BreakIfUnchanged(const Sight& seen) {
  // Another copy that judged the same lock stale may have broken and taken it meanwhile; its
  // fresh mark must not be removed.
  const std::optional<Sight> again = Look(false);
  if (!again || !(*again == seen)) return false;
  if (!seen.isFolder) return ftp_.DeleteFile(LockPath());
  int budget = kLockRemovalEntries;
  return RemoveFolderTree(ftp_, LockPath(), kLockRemovalDepth, budget);
}

bool ServerLock::StillHeld() {
  if (!held_) return false;
  if (!ftp_.ListDir(LockPath() + "/", true)) return false;
  for (const CFtpFile& entry : ftp_.Files()) {
    if (entry.FileName() == owner_) return true;
  }
  return false;
}

void ServerLock::Touch(CFtp& ftp) {
  // Making and removing an entry inside the folder sets the folder's own time, which the others
  // see in their listings; the mark itself stays as it is for StillHeld.
  const std::string touch = LockPath() + "/" + owner_ + ".alive";
  if (ftp.MakeDir(touch)) {
    ftp.DeleteDir(touch);
    touchedAt_ = now_();
  }
}

void ServerLock::RefreshIfDue(bool duringTransfer) {
  if (!held_ || now_() - touchedAt_ < timing_.refreshSeconds) return;
  if (!duringTransfer) {
    Touch(ftp_);
    return;
  }
  // The lock's own session is inside a transfer; a second one may do it, once per lock: a server
  // that admits one session per address turns it away, and the merge then goes on untouched.
  if (!keeper_ && !keeperFailed_) {
    keeper_ = std::make_unique<CFtp>();
    if (!keeper_->ConnectLike(ftp_)) {
      keeper_.reset();
      keeperFailed_ = true;
    }
  }
  if (keeper_) Touch(*keeper_);
}

void ServerLock::Release() {
  if (!held_) return;
  held_ = false;
  if (keeper_) {
    keeper_->CloseConnection();
    keeper_.reset();
  }
  // Only our own lock is removed: if it was broken and taken by another copy, that copy's mark is
  // in it and the folder is not empty, so its removal fails.
  bool markGone = ftp_.DeleteDir(LockPath() + "/" + owner_);
  if (!markGone) {
    // A connection lost on the way would leave the lock to be waited out by everyone else for its
    // whole stale bound; a new one can still release it.
    ftp_.CloseConnection();
    if (ftp_.Connect()) markGone = ftp_.DeleteDir(LockPath() + "/" + owner_);
  }
  if (markGone) ftp_.DeleteDir(LockPath());
}

void CapDownloads(CFtp& ftp, std::uint64_t maxBytes) {
  FtpLimits limits = FtpLimits::Default();
  if (maxBytes != 0) limits.maxDownloadBytes = maxBytes;
  ftp.SetLimits(limits);
}

// The brain's bound is the client's own, which every fetch of a copy of the brain runs under.
static_assert(kBrainMaxBytes == FtpLimits{}.maxDownloadBytes);

bool Fetchable(const ListedEntry& brain) {
  return !brain.isFolder && brain.size <= static_cast<double>(kBrainMaxBytes);
}

bool ListedSizeFits(double listedSize, const std::filesystem::path& localFile) {
  const auto bytes = ReadFileBytes(localFile);
  if (!bytes) return false;
  std::size_t crlf = 0;
  for (std::size_t at = bytes->find("\r\n"); at != std::string::npos; at = bytes->find("\r\n", at + 2))
    ++crlf;
  const double size = static_cast<double>(bytes->size());
  return listedSize == size || listedSize == size - static_cast<double>(crlf);
}

Placement UploadInPlace(CFtp& ftp, const std::filesystem::path& localFile, const std::string& remoteName,
                        const std::function<bool()>& keepGoing) {
  const std::string temporary = remoteName + std::string(remote::kUploadInfix) + RandomHexName();
  const Placement abandoned{Placement::Result::Abandoned, {}};
  const auto failed = [](FtpOutcome outcome) {
    return outcome ? Placement{} : Placement{Placement::Result::Failed, std::move(outcome)};
  };
  if (FtpOutcome sent = ftp.PutFile(localFile, temporary); !sent) {
    ftp.DeleteFile(temporary);
    return failed(std::move(sent));
  }
  if (keepGoing && !keepGoing()) {
    ftp.DeleteFile(temporary);
    return abandoned;
  }
  if (ftp.RenFile(temporary, remoteName)) return {};
  // Many servers (Windows hosts among them) refuse to rename onto an existing name; the old target
  // then goes aside, but only once the new content is there in full (another copy may have removed
  // the temporary, or the server may have kept only part of it).
  bool whole = false;
  if (const auto listing = ListRoot(ftp)) {
    const ListedEntry* uploaded = listing->Find(temporary);
    whole = uploaded != nullptr && ListedSizeFits(uploaded->size, localFile);
  }
  if (!whole) {
    ftp.DeleteFile(temporary);
    return abandoned;
  }
  const std::string aside = remoteName + std::string(remote::kUploadInfix) + RandomHexName();
  if (!ftp.RenFile(remoteName, aside)) {
    // The rename onto the target then says why it could not be replaced; the old one stays.
    const FtpOutcome refused = ftp.RenFile(temporary, remoteName);
    ftp.DeleteFile(temporary);
    return failed(refused);
  }
  // If this fails the old target goes back, and if even that fails, both copies stay under temporary
  // names, where the next start or close finds the newest whole one.
  FtpOutcome renamed = ftp.RenFile(temporary, remoteName);
  if (renamed) {
    ftp.DeleteFile(aside);
  } else if (ftp.RenFile(aside, remoteName)) {
    ftp.DeleteFile(temporary);
  }
  return failed(std::move(renamed));
}

void RemoveLeftoverUploads(CFtp& ftp, std::initializer_list<std::string_view> lockedNames,
                           int staleAfterSeconds, const std::string& owner) {
  const auto listing = ListRootWithProbe(ftp, owner);
  if (!listing) return;
  const ListedEntry* brain = listing->Find(remote::kBrain);
  std::vector<std::string> leftovers;
  for (const ListedEntry& entry : listing->entries) {
    const std::optional<std::int64_t> age = listing->AgeOf(entry);
    const bool stale = listing->OlderThan(entry, staleAfterSeconds);
    if (entry.isFolder) {
      if (entry.name.rfind(remote::kClockProbePrefix, 0) == 0 && stale) {
        ftp.DeleteDir("/" + entry.name);
      }
      continue;
    }
    if (entry.name.find(remote::kUploadInfix) == std::string::npos) continue;
    bool locked = false;
    for (std::string_view lockedName : lockedNames) locked = locked || IsTemporaryOf(entry.name, lockedName);
    if (IsTemporaryOf(entry.name, remote::kBrain)) {
      const bool mayBeNewest = brain == nullptr || brain->size < entry.size;
      if (mayBeNewest && !(age && *age > kBrainCandidateKeepSeconds)) continue;
    }
    if (locked || stale) leftovers.push_back("/" + entry.name);
  }
  for (const std::string& name : leftovers) ftp.DeleteFile(name);
}
