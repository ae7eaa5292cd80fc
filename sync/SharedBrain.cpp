/*
 * Keeps dated copies of the shared brain on the server, named "brain-<day>-<records>.txt", and
 * judges whether a fetched brain is whole. GenerationsIn orders the listed copies, and
 * NameBelieved decides whether a name's claims can stand as a reference. BrainCheck ties these
 * together for one listing: IsWhole measures a local brain against the server's backup and the
 * newest earlier generation, and FetchNewestWhole tries candidates until one passes. A BrainCheck
 * remembers the backup's count and the counts it measured across its calls. KeepGeneration and
 * RestoreGeneration take the server's lock themselves before they write.
 */
#include "sync/SharedBrain.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>

#include "common/TextFile.h"
#include "common/Windows1252.h"
#include "sync/ServerLayout.h"

namespace {

constexpr std::string_view kGenerationPrefix = "brain-";
constexpr std::string_view kGenerationSuffix = ".txt";
// Downloads a repair tries at most, so that a server full of junk cannot keep a start busy.
constexpr int kMostCandidatesTried = 6;
// How long after its day's end a generation may still be listed as written on it.
constexpr std::int64_t kWrittenLateSeconds = 600;

// Strips every leading slash, so "/brain2.txt" and "brain2.txt" compare equal, and "//x" becomes
// "x".
std::string Bare(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return std::string(name);
}

// Only plain digits pass: empty text, a sign, overflow or any trailing byte fail, since "12a"
// leaves the parse stopped before the end.
bool ParseNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

std::string GenerationName(int day, std::uint64_t records) {
  return std::string(kGenerationPrefix) + std::to_string(day) + "-" + std::to_string(records) +
         std::string(kGenerationSuffix);
}

std::optional<Generation> ParseGenerationName(std::string_view name) {
  // At least one byte must lie between prefix and suffix, so "brain-.txt" is refused.
  if (name.size() <= kGenerationPrefix.size() + kGenerationSuffix.size() ||
      !name.starts_with(kGenerationPrefix) || !name.ends_with(kGenerationSuffix))
    return std::nullopt;
  const std::string_view middle = name.substr(
      kGenerationPrefix.size(), name.size() - kGenerationPrefix.size() - kGenerationSuffix.size());
  const std::size_t dash = middle.find('-');
  std::uint64_t day = 0;
  std::uint64_t records = 0;
  // The first dash must sit at index 8, so the day has exactly eight digits; a second dash makes
  // the records part fail to parse.
  if (dash != 8 || !ParseNumber(middle.substr(0, dash), day) ||
      !ParseNumber(middle.substr(dash + 1), records))
    return std::nullopt;
  // Only the range is checked, which also keeps the day within an int for the cast below.
  if (day < 19700101 || day > 99991231) return std::nullopt;
  return Generation{std::string(name), static_cast<int>(day), records};
}

std::vector<Generation> GenerationsIn(const RootListing& listing) {
  std::vector<Generation> generations;
  for (const ListedEntry& entry : listing.entries) {
    if (entry.isFolder) continue;
    if (auto generation = ParseGenerationName(entry.name)) {
      generation->listedSize = entry.size;
      generation->listedAt = entry.listedAt;
      generations.push_back(std::move(*generation));
    }
  }
  // With no server date, today is 0 and every generation counts as future, so all of them are
  // ordered by day alone.
  const int today = listing.ServerToday().value_or(0);
  // Days up to today come first, newest first, then later days, also newest first; the stable sort
  // keeps listing order for equal days. With today 5 and days 3, 7, 5 the order is 5, 3, 7.
  std::stable_sort(generations.begin(), generations.end(), [today](const Generation& a, const Generation& b) {
    const bool aFuture = a.day > today;
    const bool bFuture = b.day > today;
    if (aFuture != bFuture) return bFuture;
    return a.day > b.day;
  });
  return generations;
}

bool NameBelieved(const Generation& generation, const RootListing& listing) {
  const std::optional<int> today = listing.ServerToday();
  // Without a server date nothing is believed, nor is a future day or a count below the
  // whole-brain threshold.
  if (!today || generation.day > *today || generation.records < kWholeBrainCells) return false;
  // Written under the name of the day it was listed on; a start just before midnight may finish after.
  const bool ownDay = DayOf(generation.listedAt) == generation.day ||
                      DayOf(generation.listedAt - kWrittenLateSeconds) == generation.day;
  // The listed size must be able to hold the claimed records, so a name that claims more records
  // than its bytes allow is not believed.
  return ownDay && generation.listedSize >= static_cast<double>(generation.records * kLeastRecordBytes);
}

namespace {

// Whether the file holds CR CR LF, read in pieces: a brain of hundreds of megabytes almost never
// does, and holding it whole in memory just to look would cost every start its size.
std::optional<bool> HoldsDoubleCr(const std::filesystem::path& file) {
  // Empty when the file cannot be opened or a read fails; false only after reading to the end.
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  constexpr std::size_t kPiece = 1u << 20;
  // Room for the two carried bytes plus a whole piece.
  std::string piece(kPiece + 2, '\0');
  std::size_t kept = 0;  // the last two bytes of the piece before, for a match across the border
  while (in) {
    in.read(piece.data() + kept, static_cast<std::streamsize>(kPiece));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (std::string_view(piece.data(), kept + got).find("\r\r\n") != std::string_view::npos) return true;
    const std::size_t total = kept + got;
    // The last two bytes carry over, so "\r\r" ending one piece and "\n" starting the next are
    // still found together.
    kept = std::min<std::size_t>(2, total);
    std::memmove(piece.data(), piece.data() + total - kept, kept);
  }
  // End of file sets failbit too; only badbit marks a failed read.
  if (in.bad()) return std::nullopt;
  return false;
}

}  // namespace

bool MendLineEnds(const std::filesystem::path& brain) {
  const std::optional<bool> doubled = HoldsDoubleCr(brain);
  // A file without CR CR LF counts as mended and is left untouched; an unreadable one returns
  // false.
  if (!doubled || !*doubled) return doubled.has_value();
  const auto bytes = ReadFileBytes(brain);
  if (!bytes) return false;
  std::string mended;
  mended.reserve(bytes->size());
  for (std::size_t at = 0; at < bytes->size(); ++at) {
    // Every run of CR before an LF is one line end.
    if ((*bytes)[at] == '\r' && at + 1 < bytes->size() && (*bytes)[at + 1] == '\r') {
      std::size_t run = at;
      while (run < bytes->size() && (*bytes)[run] == '\r') ++run;
      if (run < bytes->size() && (*bytes)[run] == '\n') {
        mended += "\r\n";
        // The loop's increment then steps past the LF.
        at = run;
        continue;
      }
    }
    mended += (*bytes)[at];
  }
  return WriteFileAtomically(brain, mended);
}

BrainCheck::BrainCheck(const RootListing& listing, FetchFile fetch, std::filesystem::path scratch)
    : listing_(listing), fetch_(std::move(fetch)), scratch_(std::move(scratch)) {}

// Compared without division: 900 records against 1000 passes (9000 >= 9000), 899 fails.
bool BrainCheck::AtLeastNineTenthsOf(std::uint64_t records, std::uint64_t reference) const {
  return records * 10 >= reference * 9;
}

// The backup is downloaded at most once per BrainCheck; a failed download is remembered as an
// empty count and is not tried again. The scratch file is removed both before and after.
std::optional<std::uint64_t> BrainCheck::BackupRecords() {
  if (!backupRecords_) {
    backupRecords_.emplace();
    std::error_code ignored;
    std::filesystem::create_directories(scratch_.parent_path(), ignored);
    RemoveFile(scratch_);
    if (fetch_(std::string(remote::kBrainBackup), scratch_))
      *backupRecords_ = CountBrainRecords(scratch_).records;
    RemoveFile(scratch_);
  }
  return *backupRecords_;
}

bool BrainCheck::IsWhole(const std::filesystem::path& local, std::string_view listedName,
                         BrainRecords* counted) {
  // Below the whole-brain threshold a brain is refused, whatever the server holds.
  const BrainRecords found = CountBrainRecords(local);
  if (counted) *counted = found;
  if (found.records < kWholeBrainCells) return false;

  const std::string name = Bare(listedName);
  // The backup is never measured against itself.
  if (name != Bare(remote::kBrainBackup)) {
    if (const ListedEntry* backup = listing_.Find(remote::kBrainBackup)) {
      // Sizes on the server are those of its disk: the bytes as sent, or LF for every CR LF.
      const ListedEntry* self = listing_.Find(name);
      // A server size equal to the local byte count means the server keeps CR LF; otherwise its
      // sizes count LF alone, so the record bytes are taken in that form.
      const bool keepsCrLf = self != nullptr && self->size == static_cast<double>(found.fileBytes);
      const double wholeBytes = static_cast<double>(keepsCrLf ? found.wholeBytesCrLf : found.wholeBytesLf);
      // Only a brain under nine tenths of the backup's size costs a download of the backup to
      // count its records.
      if (wholeBytes * 10 < backup->size * 9) {
        // A listing or download that fails decides nothing.
        const auto reference = BackupRecords();
        if (reference && !AtLeastNineTenthsOf(found.records, *reference)) return false;
      }
    }
  }
  // Then it is measured against the newest earlier generation; with no reference it passes.
  const std::optional<std::uint64_t> reference = ReferenceRecords(name);
  return !reference || AtLeastNineTenthsOf(found.records, *reference);
}

std::optional<std::uint64_t> BrainCheck::ReferenceRecords(const std::string& self) {
  const std::optional<int> today = listing_.ServerToday();
  if (!today) return std::nullopt;
  for (const Generation& generation : GenerationsIn(listing_)) {
    // Today's and later generations, and the brain's own name, are skipped. A generation measured
    // by FetchNewestWhole serves with its measured count before its name is believed; the first
    // match in newest-first order decides.
    if (generation.day >= *today || generation.name == self) continue;
    for (const auto& [name, records] : counted_) {
      if (name == generation.name) return records;
    }
    if (NameBelieved(generation, listing_)) return generation.records;
    // Each passed-over name is recorded once.
    if (std::find(ignored_.begin(), ignored_.end(), generation.name) == ignored_.end())
      ignored_.push_back(generation.name);
  }
  return std::nullopt;
}

std::optional<std::string> BrainCheck::FetchNewestWhole(const std::filesystem::path& into, bool& broken) {
  broken = false;
  std::vector<const ListedEntry*> temporaries;
  // Uploads left under the temporary name are tried first, newest listing first.
  const std::string temporaryPrefix = Bare(remote::kBrainUpload) + std::string(remote::kUploadInfix);
  for (const ListedEntry& entry : listing_.entries) {
    if (!entry.isFolder && entry.name.starts_with(temporaryPrefix)) temporaries.push_back(&entry);
  }
  std::sort(temporaries.begin(), temporaries.end(),
            [](const ListedEntry* a, const ListedEntry* b) { return a->listedAt > b->listedAt; });
  std::vector<std::string> candidates;
  for (const ListedEntry* entry : temporaries) candidates.push_back(entry->name);
  // Then the automatic and the manual backup, then the generations in GenerationsIn's order.
  for (std::string_view backup : {remote::kBrainBackup, remote::kBrainManualBackup}) {
    if (listing_.Find(backup)) candidates.push_back(Bare(backup));
  }
  for (const Generation& generation : GenerationsIn(listing_)) candidates.push_back(generation.name);

  int tried = 0;
  for (const std::string& candidate : candidates) {
    // Downloads stop after six: with eight candidates the last two are never fetched.
    if (tried++ == kMostCandidatesTried) break;
    RemoveFile(into);
    // A failed download ends the search at once with broken set, so the caller can tell a failed
    // transfer from a server without a whole copy.
    if (!fetch_("/" + candidate, into)) {
      broken = true;
      return std::nullopt;
    }
    MendLineEnds(into);
    BrainRecords found;
    const bool whole = IsWhole(into, candidate, &found);
    // Measured generation counts are kept so that later checks by this object use them instead of
    // names.
    if (ParseGenerationName(candidate)) counted_.emplace_back(candidate, found.records);
    // Returned as a remote name, with the leading slash.
    if (whole) return "/" + candidate;
  }
  // No whole copy: the file is removed and broken stays false.
  RemoveFile(into);
  return std::nullopt;
}

namespace {

// The generations whose names are believed, newest first, none after the server's today.
std::vector<Generation> BelievedGenerations(const RootListing& listing) {
  std::vector<Generation> believed;
  for (Generation& generation : GenerationsIn(listing)) {
    if (NameBelieved(generation, listing)) believed.push_back(std::move(generation));
  }
  return believed;
}

}  // namespace

void KeepGeneration(CFtp& ftp, Waiter& waiter, const RootListing& seen, const std::filesystem::path& brain,
                    std::uint64_t records) {
  // At most one generation per server day: without a server date, or when today's believed one
  // exists, nothing is done and the lock is not taken.
  const std::optional<int> today = seen.ServerToday();
  if (!today) return;
  const std::vector<Generation> before = BelievedGenerations(seen);
  if (!before.empty() && before.front().day == *today) return;

  LockTiming once;
  once.waitLimitMs = 0;
  ServerLock lock(ftp, waiter, once);
  // A lock not taken means no generation is kept, and nothing is reported.
  if (!lock.Acquire()) return;
  // Another start may have written today's while this one waited for the lock; the listing is taken
  // with a probe so that its dates are the server's.
  const auto listing = ListRootWithProbe(ftp, lock.owner());
  // A day that changed between the two listings stops the write, so the name's day and the check
  // agree.
  if (!listing || listing->ServerToday() != today) return;
  std::vector<Generation> generations = BelievedGenerations(*listing);
  const std::string name = GenerationName(*today, records);
  if (generations.empty() || generations.front().day < *today) {
    // A file of that name that is not believed stays as it is.
    if (listing->Find(name)) return;
    if (!UploadInPlace(ftp, brain, name, [&] { return lock.StillHeld(); })) return;
    // Inserted only so that the pruning below counts it; its size and time are unused.
    generations.insert(generations.begin(), Generation{name, *today, records, 0, 0});
  }
  // The newest believed generations, up to kGenerationsKept, stay; older believed ones are
  // deleted, and unbelieved or future ones are never touched. A failed delete is not looked at.
  for (std::size_t old = kGenerationsKept; old < generations.size(); ++old)
    ftp.DeleteFile("/" + generations[old].name);
}

bool PutBrainInPlace(CFtp& ftp, Waiter& waiter, const std::filesystem::path& brain, std::string& failure) {
  ServerLock lock(ftp, waiter);
  if (!lock.Acquire()) {
    failure = lock.failure();
    return false;
  }
  const Placement put =
      UploadInPlace(ftp, brain, std::string(remote::kBrainUpload), [&] { return lock.StillHeld(); });
  if (put) return true;
  // On failure, `failure` holds the lock's text or the placement's reason.
  failure = put.Why(W("!Kunde inte lägga tillbaka hjärnan på servern."));
  return false;
}

bool RestoreGeneration(CFtp& ftp, Waiter& waiter, const std::string& name,
                       const std::filesystem::path& scratch, std::string& failure) {
  // Leading slashes are dropped, so "/brain-…" and "brain-…" restore the same file.
  const auto generation = ParseGenerationName(Bare(name));
  if (!generation) {
    failure = "!" + name + " is not the name of a generation (brain-<yyyymmdd>-<records>.txt).";
    return false;
  }
  std::error_code ignored;
  if (scratch.has_parent_path()) std::filesystem::create_directories(scratch.parent_path(), ignored);
  RemoveFile(scratch);
  const FtpOutcome fetched = ftp.GetFile("/" + generation->name, scratch, false);
  if (!fetched) failure = fetched.text;
  bool restored = false;
  // A fetched copy below the whole-brain threshold is refused and never put in place; a failed
  // fetch keeps the transfer's text as the failure.
  if (fetched && CountBrainRecords(scratch).records < kWholeBrainCells) {
    failure =
        "!" + generation->name + " holds fewer than " + std::to_string(kWholeBrainCells) + " whole records.";
  } else if (fetched) {
    restored = PutBrainInPlace(ftp, waiter, scratch, failure);
  }
  // The scratch copy is removed whatever the outcome.
  RemoveFile(scratch);
  return restored;
}
