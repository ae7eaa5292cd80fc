#pragma once
// The one walk over the brain's bytes that finds its records (the format is stated in
// chat/BrainRecords.h). Lookup, the index, rewrites, the whole-brain count and random talk all
// read records through it, so that they cannot disagree about a file. Internal to chat/.
//
// The walk jumps from "*" to "*" with memchr and never copies, so that walking a file costs little
// more than reading it; it reads a text held whole in memory, or a file in pieces.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <string_view>

namespace record_walk {

// Pieces of this size: large enough for few reads, small enough to stay in the cache.
inline constexpr std::size_t kPieceBytes = 1 << 18;

inline bool IsItemDelimiter(char c) {
  return c == ',' || c == '\r' || c == '\n';
}

inline bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// Position after the delimiter at `at`; CR LF counts as one.
inline std::size_t AfterDelimiter(std::string_view text, std::size_t at) {
  if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') return at + 2;
  return at + 1;
}

inline std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at;
}

// The delimiter that ends the item at `at`, or the end of the text. Eight bytes at a time while
// none of them is a delimiter: items are looked for all over the file when the index is built.
inline std::size_t ItemEnd(std::string_view text, std::size_t at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const auto hasByte = [](std::uint64_t word, char c) {
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return ((x - kOnes) & ~x & kHighs) != 0;
  };
  while (at + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (hasByte(word, ',') || hasByte(word, '\r') || hasByte(word, '\n')) break;
    at += 8;
  }
  while (at < text.size() && !IsItemDelimiter(text[at])) ++at;
  return at;
}

struct AnswerItem {
  std::size_t start;  // where the item starts, blanks included
  std::size_t begin;  // where its text begins
  std::size_t end;    // the delimiter after it, or the end of the text
};

// Where the items of one record lie in the text.
struct RecordItems {
  std::size_t star;
  std::size_t questionBegin;
  std::size_t questionEnd;
  AnswerItem answer;

  std::string_view Question(std::string_view text) const {
    return text.substr(questionBegin, questionEnd - questionBegin);
  }
  std::string_view Answer(std::string_view text) const {
    return text.substr(answer.begin, answer.end - answer.begin);
  }
};

// The question and answer items from a question's first byte on.
struct FromQuestion {
  // kNeedMore: only more text can tell; kDone: the text ends before the record does.
  enum Status { kRecord, kNeedMore, kDone } status;
  std::size_t questionEnd;
  AnswerItem answer;
};

// `complete`: whether the text runs to the end of the file. A CR at the end of a partial text may
// be the first half of CR LF, so more text is needed to know where its item ends.
inline bool AtOpenEnd(std::string_view text, std::size_t at, bool complete) {
  return !complete && (at >= text.size() || (text[at] == '\r' && at + 1 == text.size()));
}

inline FromQuestion ReadFromQuestion(std::string_view text, std::size_t questionBegin, bool complete) {
  const FromQuestion needMore{FromQuestion::kNeedMore, 0, {}};
  const FromQuestion done{FromQuestion::kDone, 0, {}};
  const std::size_t questionEnd = ItemEnd(text, questionBegin);
  if (AtOpenEnd(text, questionEnd, complete)) return needMore;
  // A question with no answer after it ends the file: no record.
  if (questionEnd == text.size()) return done;
  const std::size_t answerStart = AfterDelimiter(text, questionEnd);
  if (answerStart == text.size()) return complete ? done : needMore;
  const std::size_t answerBegin = SkipBlanks(text, answerStart);
  const std::size_t answerEnd = ItemEnd(text, answerBegin);
  if (AtOpenEnd(text, answerEnd, complete)) return needMore;
  return {FromQuestion::kRecord, questionEnd, {answerStart, answerBegin, answerEnd}};
}

struct WalkEnd {
  enum Status { kStopped, kDone, kNeedMore } status;
  // kNeedMore: the text before this position is settled. The byte here is context only (what
  // precedes the next item); the walk resumes right after it once more text has been added.
  std::size_t keepFrom;
};

// What a "*" found by the walk turns out to be.
struct AtStar {
  enum Kind { kRecord, kSkip, kNeedMore, kDone } kind;
  RecordItems record;
  // kSkip and kRecord: where the search for the next "*" goes on; kNeedMore: as WalkEnd::keepFrom.
  std::size_t resume;
};

// The record a "*" at `star` opens, if it opens one (see WalkRecords).
template <typename MayBe>
AtStar RecordAtStar(std::string_view text, std::size_t star, bool complete, MayBe& mayBe) {
  const auto skip = [](std::size_t resume) { return AtStar{AtStar::kSkip, {}, resume}; };
  const AtStar done{AtStar::kDone, {}, 0};
  std::size_t itemStart = star;
  while (itemStart > 0 && text[itemStart - 1] == ' ') --itemStart;
  if (itemStart > 0 && !IsItemDelimiter(text[itemStart - 1])) return skip(star + 1);
  // From here on, running into the end of a partial text means reading on and coming back to this
  // "*"; the delimiter before it is its context.
  const AtStar needMore{AtStar::kNeedMore, {}, itemStart > 0 ? itemStart - 1 : 0};
  if (AtOpenEnd(text, star + 1, complete)) return needMore;
  if (star + 1 == text.size()) return done;
  if (!IsItemDelimiter(text[star + 1])) return skip(star + 1);

  const std::size_t questionBegin = SkipBlanks(text, AfterDelimiter(text, star + 1));
  if (!mayBe(text, questionBegin)) return skip(questionBegin + 1);
  const FromQuestion items = ReadFromQuestion(text, questionBegin, complete);
  if (items.status == FromQuestion::kNeedMore) return needMore;
  if (items.status == FromQuestion::kDone) return done;
  // The question item is used up, even when it is itself "*"; no "*" inside it can open a record,
  // so the walk may resume one byte into it.
  return {AtStar::kRecord, RecordItems{star, questionBegin, items.questionEnd, items.answer},
          questionBegin + 1};
}

inline bool EveryRecord(std::string_view, std::size_t) {
  return true;
}

// Visits the records in file order, starting at `from`, until visit(RecordItems) returns true.
// Records whose question item starts at a position p for which mayBe(text, p) is false are passed
// over without reading further into them. The same walk as reading item by item (a "*" opens a
// record, the next item is its question, and the search for the next "*" goes on right after the
// question, over the answer). `complete` says whether the text is the whole file or only the part
// read so far; in the latter case the walk stops where the rest of the file could change the
// outcome.
template <typename MayBe, typename Visit>
WalkEnd WalkRecords(std::string_view text, std::size_t from, bool complete, MayBe mayBe, Visit visit) {
  while (true) {
    const void* hit = from < text.size() ? std::memchr(text.data() + from, '*', text.size() - from) : nullptr;
    if (hit == nullptr) {
      if (complete) return {WalkEnd::kDone, 0};
      // A "*" in the next part opens a record only if blanks alone stand between it and a
      // delimiter here, so the last byte that is not a blank is the context to keep.
      std::size_t keep = text.size();
      while (keep > 0 && text[keep - 1] == ' ') --keep;
      return {WalkEnd::kNeedMore, keep > 0 ? keep - 1 : 0};
    }
    const auto star = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    const AtStar at = RecordAtStar(text, star, complete, mayBe);
    if (at.kind == AtStar::kNeedMore) return {WalkEnd::kNeedMore, at.resume};
    if (at.kind == AtStar::kDone) return {WalkEnd::kDone, 0};
    if (at.kind == AtStar::kRecord && visit(at.record)) return {WalkEnd::kStopped, 0};
    from = at.resume;
  }
}

// The file offset of the byte that gives the first item its context; before the file's start
// stands an imagined line end.
inline constexpr std::int64_t kFromFileStart = -1;

struct FileWalkEnd {
  bool read = false;     // false: reading failed
  bool stopped = false;  // the walker asked to stop
  // Where a walk over bytes appended later resumes (a context offset, as `context` below).
  std::int64_t tailContext = kFromFileStart;
};

// What a walk over a file tells its walker; a walker overrides what it needs.
struct FileWalker {
  // Every byte read, once and in order, with the file offset of the first.
  void Piece(std::string_view /*bytes*/, std::int64_t /*offset*/) {}
  // As WalkRecords' mayBe.
  static bool MayBe(std::string_view /*text*/, std::size_t /*at*/) { return true; }
  // Each record once, in file order; `base` is the file offset of text[0]. True stops the walk.
  bool Record(std::string_view /*text*/, const RecordItems& /*record*/, std::int64_t /*base*/) {
    return false;
  }
  // The records in the text read so far have been visited, and the text is about to move. False
  // stops the walk.
  bool Settled() { return true; }
};

// Walks the records of a file from the byte at offset `context` (kFromFileStart: the file's start)
// to its end, in pieces, telling `walker` (see FileWalker) what it meets.
template <typename Walker>
FileWalkEnd WalkFileRecords(std::istream& in, std::int64_t context, Walker& walker) {
  std::string buffer;
  std::size_t length = 0;
  if (context == kFromFileStart) {
    buffer.assign(1, '\n');
    length = 1;
  } else {
    in.seekg(static_cast<std::streamoff>(context));
  }
  std::int64_t base = context;  // the file offset of buffer[0]
  std::size_t pieceSize = kPieceBytes;
  const auto mayBe = [&](std::string_view text, std::size_t at) { return walker.MayBe(text, at); };
  while (true) {
    if (buffer.size() < length + pieceSize) buffer.resize(length + pieceSize);
    in.read(buffer.data() + length, static_cast<std::streamsize>(pieceSize));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return {};
    walker.Piece(std::string_view(buffer.data() + length, got), base + static_cast<std::int64_t>(length));
    length += got;
    const std::string_view text(buffer.data(), length);
    const auto visit = [&](const RecordItems& record) { return walker.Record(text, record, base); };
    const WalkEnd end = WalkRecords(text, 1, false, mayBe, visit);
    if (end.status == WalkEnd::kStopped || !walker.Settled()) return {true, true, kFromFileStart};
    if (in.eof()) {
      // Records that end with the file: more bytes could not change them, but they are records
      // only now that the file ends here.
      const WalkEnd last = WalkRecords(text, end.keepFrom + 1, true, mayBe, visit);
      const bool stopped = last.status == WalkEnd::kStopped || !walker.Settled();
      return {true, stopped, base + static_cast<std::int64_t>(end.keepFrom)};
    }
    length -= end.keepFrom;
    std::memmove(buffer.data(), buffer.data() + end.keepFrom, length);
    base += static_cast<std::int64_t>(end.keepFrom);
    pieceSize = std::max(pieceSize, length);
  }
}

}  // namespace record_walk
