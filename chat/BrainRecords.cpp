#include "chat/BrainRecords.h"

#include <fstream>

#include "chat/RecordWalk.h"

namespace rw = record_walk;

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsStar(std::string_view item) {
  return item == "*";
}

// Whether the item from `start` (blanks before it included) to `end` is a line of its own.
bool FillsLine(std::string_view text, std::size_t start, std::size_t end) {
  const bool startsLine = start == 0 || rw::IsLineEnd(text[start - 1]);
  return startsLine && end < text.size() && rw::IsLineEnd(text[end]);
}

bool IsWhole(std::string_view text, const rw::RecordItems& record) {
  const std::string_view question = record.Question(text);
  return FillsLine(text, record.star, record.star + 1) && !question.empty() && !IsStar(question) &&
         FillsLine(text, rw::AfterDelimiter(text, record.star + 1), record.questionEnd) &&
         !IsStar(record.Answer(text)) && FillsLine(text, record.answer.start, record.answer.end);
}

bool IsCrLf(std::string_view text, std::size_t at) {
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
}

// The line ends and empty lines of a file, byte by byte across the pieces it is read in.
class LineTally {
 public:
  void Feed(std::string_view bytes) {
    for (const char c : bytes) Take(c);
    counted_.fileBytes += bytes.size();
  }

  // Empty lines that belong to no whole record (an empty answer is part of its record).
  std::uint64_t emptyLines = 0;
  std::uint64_t emptyBytes = 0;  // their line ends as they are

  BrainRecords& Counted() { return counted_; }

 private:
  void Take(char c) {
    if (c == '\n' && previous_ == '\r') {
      // The second half of CR LF: one line end with the CR.
      ++counted_.lineEnds;
      counted_.doubledCr = counted_.doubledCr || beforeCr_ == '\r';
      if (crClosedEmpty_) ++emptyBytes;
      crClosedEmpty_ = false;
    } else if (rw::IsLineEnd(c)) {
      if (c == '\n') ++counted_.lineEnds;
      const bool empty = lineEmpty_;
      if (empty) {
        ++emptyLines;
        ++emptyBytes;
      }
      crClosedEmpty_ = empty && c == '\r';
      lineEmpty_ = true;
    } else {
      lineEmpty_ = false;
      crClosedEmpty_ = false;
    }
    beforeCr_ = previous_;
    previous_ = c;
  }

  BrainRecords counted_;
  bool lineEmpty_ = true;
  bool crClosedEmpty_ = false;
  char previous_ = '\0';
  char beforeCr_ = '\0';
};

// Adds a whole record to the count: its three lines, each line end as one byte and as it is.
void AddWhole(std::string_view text, const rw::RecordItems& record, BrainRecords& counted, LineTally& lines) {
  const std::size_t end = rw::AfterDelimiter(text, record.answer.end);
  const std::size_t crLf = (IsCrLf(text, record.star + 1) ? 1 : 0) +
                           (IsCrLf(text, record.questionEnd) ? 1 : 0) +
                           (IsCrLf(text, record.answer.end) ? 1 : 0);
  ++counted.records;
  counted.wholeBytesCrLf += end - record.star;
  counted.wholeBytesLf += end - record.star - crLf;
  if (record.answer.start == record.answer.end) {
    // Its empty answer line was tallied as an empty line.
    --lines.emptyLines;
    lines.emptyBytes -= end - record.answer.end;
  }
}

BrainRecords Finish(LineTally& lines) {
  BrainRecords& counted = lines.Counted();
  counted.wholeBytesLf += lines.emptyLines;
  counted.wholeBytesCrLf += lines.emptyBytes;
  return counted;
}

}  // namespace

void ForEachRecordIn(std::string_view text, const std::function<void(const RecordSpan&)>& visit) {
  rw::WalkRecords(text, 0, true, rw::EveryRecord, [&](const rw::RecordItems& record) {
    visit({record.Question(text), record.Answer(text), record.answer.start, record.answer.end,
           IsWhole(text, record)});
    return false;
  });
}

std::size_t AppendReplacingAnswer(std::string& out, std::string_view text, std::size_t copied,
                                  std::size_t answerStart, std::size_t answerEnd,
                                  std::string_view newAnswer) {
  out.append(text.substr(copied, answerStart - copied));
  out.append(newAnswer);
  const std::size_t answerBegin = rw::SkipBlanks(text, answerStart);
  if (IsStar(text.substr(answerBegin, answerEnd - answerBegin))) {
    out.append(kLineEnd);
    out += '*';
    return answerEnd;
  }
  std::size_t lineEnd = answerEnd;
  while (lineEnd < text.size() && !rw::IsLineEnd(text[lineEnd])) ++lineEnd;
  const bool mayOpenRecord = text.substr(answerEnd, lineEnd - answerEnd).find('*') != std::string_view::npos;
  return mayOpenRecord ? answerEnd : lineEnd;
}

BrainRecords CountBrainRecordsIn(std::string_view text) {
  LineTally lines;
  lines.Feed(text);
  BrainRecords& counted = lines.Counted();
  rw::WalkRecords(text, 0, true, rw::EveryRecord, [&](const rw::RecordItems& record) {
    if (IsWhole(text, record)) AddWhole(text, record, counted, lines);
    return false;
  });
  return Finish(lines);
}

BrainRecords CountBrainRecords(const std::filesystem::path& brainFile) {
  std::ifstream in(brainFile, std::ios::binary);
  if (!in) return {};
  struct Counter : rw::FileWalker {
    LineTally lines;
    void Piece(std::string_view bytes, std::int64_t) { lines.Feed(bytes); }
    bool Record(std::string_view text, const rw::RecordItems& record, std::int64_t) {
      if (IsWhole(text, record)) AddWhole(text, record, lines.Counted(), lines);
      return false;
    }
  } counter;
  if (!rw::WalkFileRecords(in, rw::kFromFileStart, counter).read) return {};
  return Finish(counter.lines);
}
