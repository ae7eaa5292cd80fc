#include "chat/BrainStore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "chat/BrainRecords.h"
#include "chat/QuestionMatch.h"
#include "chat/RecordWalk.h"
#include "common/TextFile.h"

namespace fs = std::filesystem;
namespace rw = record_walk;

static_assert(BrainStore::kReadPieceBytes == rw::kPieceBytes);

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Draws that may miss (an empty or "*" item) before the choice is made among the usable lines
// directly; the distribution is the same, but a brain of nearly nothing but "*" cannot keep the
// window busy.
constexpr int kMaxRandomLineDraws = 64;

// The rewrite lands in "temp_brain.txt" first, which is itself written safely, and only then
// replaces the brain.
bool WriteThenRename(const fs::path& temporary, const fs::path& target, std::string_view bytes) {
  if (!WriteFileAtomically(temporary, bytes)) return false;
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    RemoveFile(temporary);
    return false;
  }
  return true;
}

bool IsUsableLine(std::string_view line) {
  return !line.empty() && line != "*";
}

// floor(r * count), kept inside [0, count) whatever the source returns.
std::size_t ScaleDraw(double r, std::size_t count) {
  if (!(r > 0.0)) return 0;
  const double scaled = std::floor(r * static_cast<double>(count));
  if (scaled >= static_cast<double>(count)) return count - 1;
  return static_cast<std::size_t>(scaled);
}

// Byte-wide tallies over blocks short enough not to overflow them let the compiler compare and
// add a whole vector of bytes per instruction; a plain count widens every byte first.
std::size_t CountStars(std::string_view text) {
  constexpr std::size_t kLanes = 32;
  constexpr std::size_t kBlock = kLanes * 255;
  std::size_t stars = 0;
  while (!text.empty()) {
    const std::size_t block = std::min(text.size(), kBlock);
    unsigned char tally[kLanes] = {};
    std::size_t at = 0;
    for (; at + kLanes <= block; at += kLanes) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) tally[lane] += text[at + lane] == '*' ? 1 : 0;
    }
    for (const unsigned char count : tally) stars += count;
    for (; at < block; ++at) stars += text[at] == '*' ? 1 : 0;
    text.remove_prefix(block);
  }
  return stars;
}

std::string ReplaceByte(std::string_view text, char from, char to) {
  std::string out(text);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

// Size, modification time and a hash of the first and last bytes: file systems that stamp times
// coarsely would otherwise let a same-sized rewrite within one tick pass for the file indexed.
struct FileStamp {
  std::uintmax_t size = 0;
  fs::file_time_type written{};
  std::size_t edges = 0;
  bool operator==(const FileStamp&) const = default;
};

constexpr std::size_t kStampEdgeBytes = 4096;

// Up to `count` bytes from `offset`; fewer at the end of the file. Nothing when reading fails.
std::optional<std::string> ReadAt(std::ifstream& in, std::uintmax_t offset, std::size_t count) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::optional<FileStamp> ReadStamp(const fs::path& file) {
  std::error_code ec;
  FileStamp stamp;
  stamp.size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  stamp.written = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const auto edge = static_cast<std::size_t>(std::min<std::uintmax_t>(stamp.size, kStampEdgeBytes));
  const auto head = ReadAt(in, 0, edge);
  const auto tail = ReadAt(in, stamp.size - edge, edge);
  if (!head || !tail) return std::nullopt;
  const std::hash<std::string_view> hash;
  stamp.edges = hash(*head) * 31 + hash(*tail);
  return stamp;
}

std::uint64_t HashOf(std::string_view question) {
  return std::hash<std::string_view>{}(question);
}

// Memory for a large table that the kernel may back with huge pages where it offers them:
// inserts and lookups land at random places, and with small pages nearly each one would also miss
// the address cache. Below a huge page, and elsewhere than Linux, plain memory.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U>
  explicit HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(std::size_t count) {
    std::size_t bytes = count * sizeof(T);
    void* memory = nullptr;
#if defined(__linux__)
    if (bytes >= kHugePage) {
      bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      memory = std::aligned_alloc(kHugePage, bytes);
      if (memory != nullptr) ::madvise(memory, bytes, MADV_HUGEPAGE);
    }
#endif
    if (memory == nullptr) memory = std::malloc(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t) {
    std::free(memory);
  }
  bool operator==(const HugePageAllocator&) const {
    return true;
  }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
};

// An open-addressing table of where questions start in the file, keyed by a 64-bit key of each
// (a hash of the question, or its signature). A slot holds the offset above the key's top bits;
// other bits of the key chose the slot, so a slot whose bits agree is nearly always the one
// sought. 0 marks a free slot, as no question starts at 0 (a "*" and a delimiter come first).
// Kept at most three quarters full, so that probe runs stay short.
//
// A flat table because bench/chat says so: built from a sorted vector, the index of a brain of one
// to five million records takes four to six times as long as reading the file (the bound is four
// times), from a std::unordered_multimap seventeen times, with more memory than allowed. Huge
// pages are needed at millions of records; a brain of a few thousand records never asks for them.
class OffsetTable {
 public:
  static constexpr int kPrintBits = 24;
  static constexpr std::uint64_t kLargestOffset = (std::uint64_t{1} << (64 - kPrintBits)) - 1;

  // `spread`: whether the keys' low bits need mixing before they choose a slot.
  explicit OffsetTable(bool spread) : spread_(spread) {}

  bool Empty() const { return slots_.empty(); }
  std::size_t Bytes() const { return slots_.capacity() * sizeof(std::uint64_t); }
  bool Full() const { return (used_ + 1) * 4 > slots_.size() * 3; }
  int Bits() const { return bits_; }
  // The bits of a table with room for `count` keys without growing.
  static int BitsFor(std::size_t count, int least) {
    int bits = std::max(least, 10);
    while ((std::size_t{1} << bits) * 3 < count * 4) ++bits;
    return bits;
  }

  // Written into the caller: GCC takes a call that only prefetches for one without effect, and
  // drops it.
#if defined(__GNUC__) || defined(__clang__)
  [[gnu::always_inline]] void PrefetchHome(std::uint64_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
  }
#else
  void PrefetchHome(std::uint64_t) const {}
#endif

  // Calls visit(offset) for each offset whose slot agrees with the key, in probe order, until it
  // returns true; whether it did.
  template <typename Visit>
  bool Probe(std::uint64_t key, Visit visit) const {
    if (slots_.empty()) return false;
    const std::uint64_t print = PrintOf(key);
    for (std::size_t at = Home(key);; at = Next(at)) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) return false;
      if ((slot & kPrintMask) == print && visit(slot >> kPrintBits)) return true;
    }
  }

  // Into the first free slot of the key's run; the table must not be Full.
  void Put(std::uint64_t key, std::uint64_t offset) {
    std::size_t at = Home(key);
    while (slots_[at] != 0) at = Next(at);
    slots_[at] = offset << kPrintBits | PrintOf(key);
    ++used_;
  }

  // A table of 2^bits slots with the same offsets; keyOf(offset) gives an offset's key again (a
  // slot keeps only part of it), nothing when it cannot. False, and the table empty, then.
  template <typename KeyOf>
  bool Resize(int bits, KeyOf keyOf) {
    Slots old = std::move(slots_);
    bits_ = bits;
    slots_.assign(std::size_t{1} << bits, 0);
    used_ = 0;
    for (const std::uint64_t slot : old) {
      if (slot == 0) continue;
      const std::optional<std::uint64_t> key = keyOf(slot >> kPrintBits);
      if (!key) {
        *this = OffsetTable(spread_);
        return false;
      }
      Put(*key, slot >> kPrintBits);
    }
    return true;
  }

 private:
  static constexpr std::uint64_t kPrintMask = (std::uint64_t{1} << kPrintBits) - 1;
  static std::uint64_t PrintOf(std::uint64_t key) {
    return key >> (64 - kPrintBits);
  }
  std::size_t Home(std::uint64_t key) const {
    if (spread_) return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    return static_cast<std::size_t>(key & (slots_.size() - 1));
  }
  std::size_t Next(std::size_t at) const {
    return (at + 1) & (slots_.size() - 1);
  }

  bool spread_;
  using Slots = std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>>;
  Slots slots_;
  int bits_ = 0;
  std::size_t used_ = 0;
};

// Reads records at given offsets, for lookups and for telling apart questions of equal hash.
class RecordReader {
 public:
  explicit RecordReader(const fs::path& file) : in_(file, std::ios::binary) {}

  // The question and the answer of the record whose question starts at `offset`, read as the walk
  // reads them. A question that ends the file has no record: a question no text can equal.
  std::optional<std::pair<std::string, std::string>> RecordAt(std::uint64_t offset) {
    for (std::size_t window = 512;; window *= 2) {
      const auto bytes = ReadAt(in_, offset, window);
      if (!bytes) return std::nullopt;
      const std::string_view text = *bytes;
      const rw::FromQuestion items = rw::ReadFromQuestion(text, 0, text.size() < window);
      if (items.status == rw::FromQuestion::kNeedMore) continue;
      if (items.status == rw::FromQuestion::kDone) return std::pair(std::string(1, '\n'), std::string());
      return std::pair(std::string(text.substr(0, items.questionEnd)),
                       std::string(text.substr(items.answer.begin, items.answer.end - items.answer.begin)));
    }
  }

 private:
  std::ifstream in_;
};

// Reads the questions of records in file order, a piece at a time.
class QuestionPieces {
 public:
  explicit QuestionPieces(std::ifstream& in) : in_(in) {}

  // The question item at `offset`; nothing when the file cannot be read.
  std::optional<std::string_view> At(std::uint64_t offset) {
    while (true) {
      if (offset >= start_ && offset - start_ < piece_.size()) {
        const auto at = static_cast<std::size_t>(offset - start_);
        const std::size_t end = rw::ItemEnd(piece_, at);
        // A question the piece cuts off is read again; one longer than a piece, in a larger one.
        if (end < piece_.size() || piece_.size() < size_)
          return std::string_view(piece_).substr(at, end - at);
        if (at == 0) size_ *= 2;
      }
      auto read = ReadAt(in_, offset, size_);
      if (!read || read->empty()) return std::nullopt;
      piece_ = std::move(*read);
      start_ = offset;
    }
  }

 private:
  std::ifstream& in_;
  std::string piece_;
  std::uint64_t start_ = 0;
  std::size_t size_ = BrainStore::kReadPieceBytes;
};

}  // namespace

// The index: a table from each question's hash to where the question of its first record starts
// in the file. It holds no text; a lookup reads the record at that place, which also rules out a
// question that merely shares the hash.
class BrainStore::Index {
 public:
  // Reads the whole file. Nothing when it cannot be read, or changed while it was read.
  static std::unique_ptr<Index> Build(const fs::path& file) {
    auto index = std::make_unique<Index>();
    const auto before = ReadStamp(file);
    if (!before || !index->Read(file, rw::kFromFileStart, 0)) return nullptr;
    if (ReadStamp(file) != before) return nullptr;
    index->stamp_ = *before;
    return index;
  }

  const FileStamp& Stamp() const { return stamp_; }
  std::size_t Stars() const { return stars_; }
  std::size_t Bytes() const {
    return exact_.Bytes() + near_.Bytes() + records_.capacity() * sizeof(std::uint64_t) + keys_.CountBytes();
  }

  // The keys of the indexed questions, with how often each occurs among them.
  const WordKeys& Keys() const { return keys_; }

  // Every record, in file order: where its question starts.
  std::size_t RecordCount() const { return records_.size(); }
  std::uint64_t RecordOffset(std::size_t record) const { return records_[record]; }

  // Where the questions with this signature start, at most `most` of them; a few may turn out to
  // have another signature (the table keeps part of it).
  std::vector<std::uint64_t> OffsetsWithSignature(std::uint64_t signature, std::size_t most) const {
    std::vector<std::uint64_t> offsets;
    if (most == 0) return offsets;
    near_.Probe(signature, [&](std::uint64_t offset) {
      offsets.push_back(offset);
      return offsets.size() == most;
    });
    return offsets;
  }

  // The question and answer of records at these offsets; nothing when the file cannot be read.
  static std::optional<std::vector<std::pair<std::string, std::string>>> RecordsAt(
      const fs::path& file, const std::vector<std::uint64_t>& offsets) {
    RecordReader reader(file);
    std::vector<std::pair<std::string, std::string>> records;
    records.reserve(offsets.size());
    for (const std::uint64_t offset : offsets) {
      auto record = reader.RecordAt(offset);
      if (!record) return std::nullopt;
      records.push_back(std::move(*record));
    }
    return records;
  }

  // Takes in what was appended to the file since it was indexed. False when that cannot be read;
  // the index is then unusable.
  bool CatchUp(const fs::path& file) {
    const auto now = ReadStamp(file);
    // Appended records join a finished near table at once, and wait for the rest otherwise.
    const bool nearWasDone = NearDone();
    if (!now || now->size < stamp_.size || !Read(file, tailContext_, stamp_.size)) return false;
    if (ReadStamp(file) != now) return false;
    stamp_ = *now;
    return !nearWasDone || IndexNear(file, records_.size());
  }

  // Whether every record is in the near table and its words counted.
  bool NearDone() const { return nearDone_ == records_.size(); }

  // Puts the next `most` records (in file order) into the near table, reading their questions in
  // pieces from where the last call stopped. False when the file cannot be read; the index is
  // then unusable. Until every record is in, the words' counts are partial, and near matches
  // (which finish the table first) are not answered from it.
  bool IndexNear(const fs::path& file, std::size_t most) {
    if (NearDone()) return true;
    // Sized for the whole brain at once: growing means reading every question again.
    if (near_.Empty() && !near_.Resize(OffsetTable::BitsFor(records_.size(), 0), NoKeys)) return false;
    FileWalk walk(*this, file);
    if (!walk.in) return false;
    QuestionPieces questions(walk.in);
    const std::size_t end = std::min(records_.size(), nearDone_ + most);
    // As in Read: signatures in small batches whose slots are fetched ahead of the inserts.
    std::array<std::uint64_t, kInsertBatch> batch;
    std::size_t batched = 0;
    bool inserted = true;
    const auto insertBatch = [&] {
      for (std::size_t i = 0; i < batched && inserted; ++i)
        inserted = InsertNear(batch[i], records_[nearDone_ + i]);
      nearDone_ += batched;
      batched = 0;
    };
    while (nearDone_ + batched < end && inserted) {
      const auto question = questions.At(records_[nearDone_ + batched]);
      if (!question) return false;
      const std::uint64_t signature = keys_.SignatureOf(*question, true);
      near_.PrefetchHome(signature);
      batch[batched++] = signature;
      if (batched == batch.size()) insertBatch();
    }
    insertBatch();
    return inserted;
  }

  // The answer of the first record with this question, or no answer when none has it; nothing
  // when the file cannot be read.
  std::optional<std::optional<std::string>> Find(const fs::path& file, std::string_view question) const {
    std::optional<std::string> answer;
    if (question.find_first_of(",\r\n") != std::string_view::npos) return answer;
    RecordReader reader(file);
    bool unreadable = false;
    exact_.Probe(HashOf(question), [&](std::uint64_t offset) {
      auto record = reader.RecordAt(offset);
      unreadable = !record;
      if (record && record->first == question) answer = std::move(record->second);
      return unreadable || answer.has_value();
    });
    if (unreadable) return std::nullopt;
    return answer;
  }

 private:
  struct PendingRecord {
    std::uint64_t hash;
    std::uint64_t question;
    std::string_view text;
    bool isNew;  // not walked before (a walk that resumes after an append meets the last records again)
  };
  static constexpr std::size_t kInsertBatch = 16;
  static std::optional<std::uint64_t> NoKeys(std::uint64_t) { return std::nullopt; }

  // The file opened for a walk, with the reader that a table growing meanwhile reads its
  // questions again with.
  struct FileWalk {
    FileWalk(Index& walked, const fs::path& file) : index(walked), in(file, std::ios::binary), reader(file) {
      index.rehashReader_ = &reader;
    }
    ~FileWalk() { index.rehashReader_ = nullptr; }
    FileWalk(const FileWalk&) = delete;
    FileWalk& operator=(const FileWalk&) = delete;
    Index& index;
    std::ifstream in;
    RecordReader reader;
  };

  // The question at `offset` read again, for a table that grows.
  std::optional<std::string> QuestionAt(std::uint64_t offset) {
    if (rehashReader_ == nullptr) return std::nullopt;
    auto record = rehashReader_->RecordAt(offset);
    if (!record) return std::nullopt;
    return std::move(record->first);
  }

  // Every record goes in, repeated questions too: a near match weighs them all.
  bool InsertNear(std::uint64_t signature, std::uint64_t question) {
    if (question > OffsetTable::kLargestOffset) return true;
    if (near_.Full()) {
      const auto signatureAt = [this](std::uint64_t offset) -> std::optional<std::uint64_t> {
        const auto text = QuestionAt(offset);
        if (!text) return std::nullopt;
        return keys_.SignatureOf(*text);
      };
      if (!near_.Resize(near_.Bits() + 1, signatureAt)) return false;
    }
    near_.Put(signature, question);
    return true;
  }

  // Keeps the first record of each question: a later one with the same question is left out.
  // A question beyond the offsets a slot can hold (a brain of a terabyte) makes the index unusable.
  bool Insert(const PendingRecord& record) {
    if (record.question > OffsetTable::kLargestOffset) return false;
    if (exact_.Full() && !Resize(exact_.Empty() ? 10 : exact_.Bits() + 1)) return false;
    bool unreadable = false;
    const bool known = exact_.Probe(record.hash, [&](std::uint64_t offset) {
      const auto earlier = rehashReader_->RecordAt(offset);
      unreadable = !earlier;
      return unreadable || earlier->first == record.text;
    });
    if (unreadable) return false;
    if (!known) exact_.Put(record.hash, record.question);
    return true;
  }

  // A slot keeps only part of its hash, so moving it means reading its question again; the first
  // piece's estimate makes that rare. False when a question cannot be read.
  bool Resize(int bits) {
    return exact_.Resize(bits, [this](std::uint64_t offset) -> std::optional<std::uint64_t> {
      const auto text = QuestionAt(offset);
      if (!text) return std::nullopt;
      return HashOf(*text);
    });
  }

  // Walks the file from `context` (see record_walk::kFromFileStart) to its end in pieces,
  // indexing every record and counting the "*" at or after `countFrom`; remembers where the walk
  // has to resume when the file grows.
  bool Read(const fs::path& file, std::int64_t context, std::uint64_t countFrom) {
    FileWalk walk(*this, file);
    if (!walk.in) return false;
    std::error_code sizeError;
    const std::uintmax_t fileSize = fs::file_size(file, sizeError);
    Indexer indexer(*this, countFrom, sizeError ? 0 : fileSize);
    const rw::FileWalkEnd end = rw::WalkFileRecords(walk.in, context, indexer);
    if (!end.read || end.stopped) return false;
    tailContext_ = end.tailContext;
    return true;
  }

  // What Read does with the walk: records wait in small batches whose slots are fetched into the
  // cache ahead of the inserts, as on a large brain nearly every insert would otherwise wait for
  // memory on its own.
  struct Indexer : rw::FileWalker {
    Indexer(Index& index, std::uint64_t countFrom, std::uintmax_t fileSize)
        : index(index), countFrom(countFrom), fileSize(fileSize) {
      pending.reserve(kInsertBatch);
    }
    void Piece(std::string_view bytes, std::int64_t offset) {
      // Only bytes the index has not counted yet.
      const auto at = static_cast<std::uint64_t>(offset);
      const auto skip = static_cast<std::size_t>(
          std::min<std::uint64_t>(bytes.size(), countFrom > at ? countFrom - at : 0));
      index.stars_ += CountStars(bytes.substr(skip));
      // The first piece tells about how many records the file holds, so that the table is not
      // rebuilt over and over while it grows.
      if (index.exact_.Empty() && fileSize > 0 && at == 0 && !bytes.empty()) {
        const double estimate = static_cast<double>(index.stars_) * static_cast<double>(fileSize) /
                                static_cast<double>(bytes.size()) * 1.1;
        ok = ok && index.Reserve(static_cast<std::size_t>(estimate));
      }
    }
    bool Record(std::string_view text, const rw::RecordItems& record, std::int64_t base) {
      const std::string_view question = record.Question(text);
      const std::uint64_t hash = HashOf(question);
      index.exact_.PrefetchHome(hash);
      const auto offset = static_cast<std::uint64_t>(base + static_cast<std::int64_t>(record.questionBegin));
      pending.push_back({hash, offset, question, offset > index.lastRecord_});
      return pending.size() == kInsertBatch && !Settled();
    }
    bool Settled() {
      for (const PendingRecord& record : pending) {
        ok = ok && index.Insert(record);
        if (ok && record.isNew) {
          index.records_.push_back(record.question);
          index.lastRecord_ = record.question;
        }
      }
      pending.clear();
      return ok;
    }

    Index& index;
    std::uint64_t countFrom;
    std::uintmax_t fileSize;
    std::vector<PendingRecord> pending;
    bool ok = true;
  };

  // Room for `records` without growing.
  bool Reserve(std::size_t records) {
    const int bits = OffsetTable::BitsFor(records, exact_.Bits());
    if (bits != exact_.Bits() && !Resize(bits)) return false;
    records_.reserve(records);
    return true;
  }

  OffsetTable exact_{true};
  OffsetTable near_{false};
  std::vector<std::uint64_t> records_;
  std::size_t nearDone_ = 0;  // records_ before this one are in near_
  std::uint64_t lastRecord_ = 0;
  WordKeys keys_;
  RecordReader* rehashReader_ = nullptr;
  std::size_t stars_ = 0;
  std::int64_t tailContext_ = rw::kFromFileStart;
  FileStamp stamp_;
};

BrainStore::BrainStore(fs::path brainFile)
    : file_(std::move(brainFile)), temporary_(file_.parent_path() / "temp_brain.txt") {}

BrainStore::~BrainStore() = default;
BrainStore::BrainStore(BrainStore&&) noexcept = default;
BrainStore& BrainStore::operator=(BrainStore&&) noexcept = default;

std::size_t BrainStore::CountBrainCells() const {
  if (const Index* index = CurrentIndex()) return index->Stars();
  // Counted while reading in pieces: the file may be large and the count needs no copy of it.
  std::ifstream in(file_, std::ios::binary);
  if (!in) return 0;
  std::string piece(kReadPieceBytes, '\0');
  std::size_t stars = 0;
  while (in.read(piece.data(), kReadPieceBytes) || in.gcount() > 0) {
    stars += CountStars(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
  }
  return stars;
}

namespace {

// The walk for one question, reading into a question item only where it can still be that question.
struct AnswerSearch : rw::FileWalker {
  explicit AnswerSearch(std::string_view question) : question(question) {}
  bool MayBe(std::string_view text, std::size_t at) const {
    const std::size_t available = std::min(text.size() - at, question.size());
    if (text.compare(at, available, question.substr(0, available)) != 0) return false;
    const std::size_t after = at + question.size();
    return after >= text.size() || rw::IsItemDelimiter(text[after]);
  }
  bool Record(std::string_view text, const rw::RecordItems& record, std::int64_t) {
    if (record.Question(text) != question) return false;
    answer = std::string(record.Answer(text));
    return true;
  }
  std::string_view question;
  std::optional<std::string> answer;
};

// Where the first record with this question lies in a text held whole.
std::optional<rw::RecordItems> LocateRecord(std::string_view text, std::string_view question) {
  std::optional<rw::RecordItems> found;
  const AnswerSearch search(question);
  const auto mayBe = [&](std::string_view in, std::size_t at) { return search.MayBe(in, at); };
  rw::WalkRecords(text, 0, true, mayBe, [&](const rw::RecordItems& record) {
    if (record.Question(text) == question) found = record;
    return found.has_value();
  });
  return found;
}

}  // namespace

std::optional<std::string> BrainStore::FindAnswer(std::string_view question) const {
  if (const Index* index = CurrentIndex()) {
    if (auto answer = index->Find(file_, question)) return *answer;
  }
  // An item never holds a delimiter, so such a question matches nothing.
  if (question.find_first_of(",\r\n") != std::string_view::npos) return std::nullopt;
  // Read and walked in pieces that stay in the cache, instead of one copy of a brain that may be
  // tens of megabytes.
  std::ifstream in(file_, std::ios::binary);
  if (!in) return std::nullopt;
  AnswerSearch search(question);
  rw::WalkFileRecords(in, rw::kFromFileStart, search);
  return search.answer;
}

bool BrainStore::CanStore(std::string_view item) {
  if (item.find_first_of(",\r\n") != std::string_view::npos) return false;
  const std::size_t text = item.find_first_not_of(' ');
  return text == std::string_view::npos || item.substr(text) != "*";
}

bool BrainStore::AppendRecord(std::string_view question, std::string_view answer) {
  if (!CanStore(question) || !CanStore(answer)) return false;
  std::string record;
  record.reserve(question.size() + answer.size() + 4 * kLineEnd.size() + 1);
  record += kLineEnd;
  record += '*';
  record += kLineEnd;
  record += question;
  record += kLineEnd;
  record += answer;
  record += kLineEnd;
  Index* const index = IndexMatchingFile();
  const bool appended = AppendToFile(file_, record);
  IndexAppended(index, appended);
  return appended;
}

bool BrainStore::ReplaceAnswer(std::string_view question, std::string_view newAnswer) {
  if (!CanStore(newAnswer)) return false;
  const auto bytes = ReadFileBytes(file_);
  if (!bytes) return false;
  const std::string_view text = *bytes;
  const auto record = LocateRecord(text, question);
  if (!record) return false;
  // Only the answer changes: every other record keeps its bytes, hand-edited or not.
  std::string rewritten;
  rewritten.reserve(text.size() + newAnswer.size() + kLineEnd.size() + 1);
  const std::size_t copied =
      AppendReplacingAnswer(rewritten, text, 0, record->answer.start, record->answer.end, newAnswer);
  rewritten.append(text.substr(copied));
  const bool written = WriteThenRename(temporary_, file_, rewritten);
  if (written) IndexRewritten();
  return written;
}

namespace {

// The query side's words: one stemmer and cache for the program.
WordKeys& TypedWordKeys() {
  static WordKeys keys;
  return keys;
}

// Records read for a near match of one signature at most: many questions that are the same but
// for light words are weighed, and a brain of thousands of "hej" cannot stall the answer.
constexpr std::size_t kMostNearCandidates = 256;

struct NearCandidate {
  std::uint64_t offset;
  std::uint64_t signature;
  std::string question;
  std::string answer;
};

}  // namespace

std::optional<BrainStore::NearAnswer> BrainStore::FindNearAnswer(std::string_view typed) const {
  const std::string spelled = SpellOutArithmetic(typed);
  if (auto near = NearestTo(spelled)) return near;
  // The frame only asks politely: what it holds is the question.
  if (const auto bare = WithoutPoliteFrame(spelled)) return NearestTo(*bare);
  return std::nullopt;
}

namespace {

// The records of the file whose questions have one of the signatures, counting every question's
// words into `counted` on the way.
std::vector<NearCandidate> CandidatesInFile(const fs::path& file,
                                            const std::vector<std::uint64_t>& signatures, WordKeys& counted) {
  std::vector<NearCandidate> found;
  const auto bytes = ReadFileBytes(file);
  if (!bytes) return found;
  const std::string_view text = *bytes;
  rw::WalkRecords(text, 0, true, rw::EveryRecord, [&](const rw::RecordItems& record) {
    const std::string_view question = record.Question(text);
    const std::uint64_t has = counted.SignatureOf(question, true);
    if (std::find(signatures.begin(), signatures.end(), has) != signatures.end()) {
      found.push_back({record.questionBegin, has, std::string(question), std::string(record.Answer(text))});
    }
    return false;
  });
  return found;
}

// The best of the candidates that reaches the threshold, the first in file order among equals.
std::optional<BrainStore::NearAnswer> BestOf(const std::vector<QuestionWord>& words,
                                             const std::vector<NearCandidate>& candidates,
                                             const std::vector<CorrectedSignature>& corrections,
                                             WordKeys& keys, const WordKeys* weights) {
  std::optional<BrainStore::NearAnswer> best;
  for (const NearCandidate& candidate : candidates) {
    const CorrectedSignature* corrected = nullptr;
    for (const CorrectedSignature& correction : corrections) {
      if (correction.signature == candidate.signature) corrected = &correction;
    }
    const double score = Similarity(words, SplitQuestion(candidate.question, keys), corrected, weights);
    if (score >= kNearThreshold && (!best || score > best->score)) {
      best = BrainStore::NearAnswer{candidate.question, candidate.answer, score, false};
    }
  }
  return best;
}

// The first candidate whose question is the typed one once both are normalised.
std::optional<BrainStore::NearAnswer> SameOnceNormalised(std::string_view typed,
                                                         const std::vector<NearCandidate>& candidates) {
  const std::string normal = NormaliseQuestion(typed);
  for (const NearCandidate& candidate : candidates) {
    if (NormaliseQuestion(candidate.question) == normal) {
      return BrainStore::NearAnswer{candidate.question, candidate.answer, 1.0, true};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<BrainStore::NearAnswer> BrainStore::NearestTo(std::string_view typed) const {
  WordKeys& keys = TypedWordKeys();
  const std::vector<QuestionWord> words = SplitQuestion(typed, keys);
  const Index* index = IndexWithNearTable();
  // Without the index, the walk over the file counts the words.
  std::optional<WordKeys> counted;
  if (index == nullptr) counted.emplace();
  const WordKeys* weights = index != nullptr ? &index->Keys() : &*counted;

  // The records with one of these signatures, in file order: from the index, or read from the file.
  const auto candidatesOf = [&](const std::vector<std::uint64_t>& signatures) {
    if (index == nullptr) return CandidatesInFile(file_, signatures, *counted);
    std::vector<NearCandidate> found;
    for (const std::uint64_t wanted : signatures) {
      const auto offsets = index->OffsetsWithSignature(wanted, kMostNearCandidates);
      const auto records = Index::RecordsAt(file_, offsets);
      for (std::size_t i = 0; records && i < offsets.size(); ++i) {
        const auto& [question, answer] = (*records)[i];
        if (keys.SignatureOf(question) == wanted) found.push_back({offsets[i], wanted, question, answer});
      }
    }
    std::sort(found.begin(), found.end(),
              [](const NearCandidate& a, const NearCandidate& b) { return a.offset < b.offset; });
    return found;
  };

  const std::vector<NearCandidate> same = candidatesOf({SignatureOf(words, typed)});
  if (auto normalised = SameOnceNormalised(typed, same)) return normalised;
  if (auto best = BestOf(words, same, {}, keys, weights)) return best;

  const std::vector<CorrectedSignature> corrections = CorrectedSignatures(words, keys);
  if (corrections.empty()) return std::nullopt;
  std::vector<std::uint64_t> signatures;
  signatures.reserve(corrections.size());
  for (const CorrectedSignature& correction : corrections) signatures.push_back(correction.signature);
  return BestOf(words, candidatesOf(signatures), corrections, keys, weights);
}

namespace {

// Calls visit(start, line) for every line that a line end (CR LF, LF or a lone CR) closes, in
// order, until it returns true.
template <typename Visit>
void ForEachClosedLine(std::string_view text, Visit visit) {
  std::size_t begin = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (!rw::IsLineEnd(c)) continue;
    if (visit(begin, text.substr(begin, at - begin))) return;
    if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    begin = at + 1;
  }
}

// A line that random talk may say: where it starts, and what is said.
struct UsableLine {
  std::size_t start;
  std::string_view said;
};

// The questions and answers of the records that are lines of their own, neither empty nor "*", in
// file order; in a text without any record, every line neither empty nor "*".
std::vector<UsableLine> UsableLinesOf(std::string_view text) {
  std::vector<UsableLine> usable;
  const auto addItem = [&](std::size_t start, std::size_t begin, std::size_t end) {
    const bool startsLine = start == 0 || rw::IsLineEnd(text[start - 1]);
    const std::string_view item = text.substr(begin, end - begin);
    if (startsLine && end < text.size() && rw::IsLineEnd(text[end]) && IsUsableLine(item)) {
      usable.push_back({start, item});
    }
  };
  bool anyRecord = false;
  rw::WalkRecords(text, 0, true, rw::EveryRecord, [&](const rw::RecordItems& record) {
    anyRecord = true;
    addItem(rw::AfterDelimiter(text, record.star + 1), record.questionBegin, record.questionEnd);
    addItem(record.answer.start, record.answer.begin, record.answer.end);
    return false;
  });
  if (!anyRecord) {
    ForEachClosedLine(text, [&](std::size_t start, std::string_view line) {
      if (IsUsableLine(line)) usable.push_back({start, line});
      return false;
    });
  }
  const auto byStart = [](const UsableLine& a, const UsableLine& b) { return a.start < b.start; };
  std::sort(usable.begin(), usable.end(), byStart);
  usable.erase(std::unique(usable.begin(), usable.end(),
                           [](const UsableLine& a, const UsableLine& b) { return a.start == b.start; }),
               usable.end());
  return usable;
}

// A random usable line of the text, with no index: uniform among the closed lines, drawn again
// when a draw meets a line that is not usable, and after that many misses uniform among the usable
// ones.
std::optional<std::string> RandomLineOf(std::string_view text, RandomSource& random) {
  const std::vector<UsableLine> usable = UsableLinesOf(text);
  if (usable.empty()) return std::nullopt;
  std::size_t lineCount = 0;
  ForEachClosedLine(text, [&](std::size_t, std::string_view) { return ++lineCount, false; });
  // Where the n-th closed line starts.
  const auto lineStart = [&](std::size_t wanted) {
    std::size_t found = 0;
    std::size_t index = 0;
    ForEachClosedLine(text, [&](std::size_t start, std::string_view) {
      found = start;
      return index++ == wanted;
    });
    return found;
  };
  for (int draw = 0; draw < kMaxRandomLineDraws; ++draw) {
    const std::size_t start = lineStart(ScaleDraw(random.NextUniform(), lineCount));
    const auto line = std::lower_bound(usable.begin(), usable.end(), start,
                                       [](const UsableLine& a, std::size_t at) { return a.start < at; });
    if (line != usable.end() && line->start == start) return std::string(line->said);
  }
  return std::string(usable[ScaleDraw(random.NextUniform(), usable.size())].said);
}

}  // namespace

std::optional<std::string> BrainStore::PickRandomLine(RandomSource& random) const {
  if (!AppendToFile(file_, {})) return std::nullopt;
  if (const Index* index = CurrentIndex(); index != nullptr && index->RecordCount() > 0) {
    const std::size_t items = 2 * index->RecordCount();
    for (int draw = 0; draw < kMaxRandomLineDraws; ++draw) {
      const std::size_t item = ScaleDraw(random.NextUniform(), items);
      const auto record = Index::RecordsAt(file_, {index->RecordOffset(item / 2)});
      if (!record) break;
      const std::string& line = item % 2 == 0 ? record->front().first : record->front().second;
      if (IsUsableLine(line)) return line;
    }
  }
  const auto bytes = ReadFileBytes(file_);
  if (!bytes) return std::nullopt;
  return RandomLineOf(*bytes, random);
}

std::string BrainStore::ToStored(std::string_view typed) {
  return ReplaceByte(typed, ',', '|');
}

std::string BrainStore::ToShown(std::string_view stored) {
  return ReplaceByte(stored, '|', ',');
}

BrainStore::Index* BrainStore::CurrentIndex() const {
  if (!indexUsed_) return nullptr;
  const auto stamp = ReadStamp(file_);
  if (stamp && index_ && index_->Stamp() == *stamp) return index_.get();
  index_.reset();
  if (!stamp) return nullptr;
  try {
    index_ = Index::Build(file_);
  } catch (const std::bad_alloc&) {
    index_.reset();
  }
  return index_.get();
}

BrainStore::Index* BrainStore::IndexMatchingFile() const {
  if (!index_) return nullptr;
  const auto stamp = ReadStamp(file_);
  return stamp && index_->Stamp() == *stamp ? index_.get() : nullptr;
}

BrainStore::Index* BrainStore::IndexWithNearTable() const {
  Index* index = CurrentIndex();
  if (index == nullptr) return nullptr;
  try {
    if (index->IndexNear(file_, index->RecordCount())) return index;
  } catch (const std::bad_alloc&) {
  }
  index_.reset();
  return nullptr;
}

bool BrainStore::IndexInIdleTime() {
  Index* index = IndexMatchingFile();
  if (index == nullptr || index->NearDone()) return false;
  bool read = false;
  try {
    read = index->IndexNear(file_, kIdleSliceRecords);
  } catch (const std::bad_alloc&) {
  }
  if (!read) {
    index_.reset();
    return false;
  }
  return !index->NearDone();
}

void BrainStore::IndexAppended(Index* before, bool appended) {
  if (before == nullptr) return;
  bool current = false;
  try {
    current = appended && before->CatchUp(file_);
  } catch (const std::bad_alloc&) {
  }
  if (!current) index_.reset();
}

void BrainStore::IndexRewritten() {
  if (!index_) return;
  index_.reset();
  try {
    index_ = Index::Build(file_);
  } catch (const std::bad_alloc&) {
  }
}

std::size_t BrainStore::IndexBytes() const {
  return index_ ? index_->Bytes() : 0;
}
