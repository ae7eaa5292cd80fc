#pragma once
// The records of a brain file, defined once for every reader of it: lookup, corrections, the
// whole-brain check, counting and random talk.
//
// The file is read as items (common/ItemReader.h): an item runs to the next comma or line end (CR
// LF, LF or a lone CR), and blanks before it are dropped. An item that is exactly "*" opens a
// record; the next item is its question and the one after that its answer. The search for the next
// "*" goes on from the item after the question, over the answer, so an answer "*" opens the next
// record. A record that the end of the file cuts short is no record. The first record with a given
// question is the one lookup answers from and a correction changes.
//
// A record is whole when its items are lines of their own, as AppendRecord writes them: "*" alone
// on its line, then a question that is neither empty nor "*", then an answer that is not "*" and
// is closed by a line end. A brain padded with junk, cut short or overwritten has few whole
// records for its size, however many "*" bytes it holds, so every check of a whole brain counts
// these. Every whole record is a record that lookup reads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// One record of a text, as lookups read it: its question and answer, where the answer's item
// starts (the blanks before it included) and ends, and whether the record is whole.
struct RecordSpan {
  std::string_view question;
  std::string_view answer;
  std::size_t answerStart = 0;
  std::size_t answerEnd = 0;
  bool whole = false;
};

// Every record of a brain's text, in file order.
void ForEachRecordIn(std::string_view text, const std::function<void(const RecordSpan&)>& visit);

// Appends `text` from `copied` to the answer of a record of it, then `newAnswer` in place of that
// answer; returns where copying `text` goes on. The answer's line goes from the answer on (what
// followed it after a comma was never part of a record) unless a record needs what follows: an old
// answer "*" opened the next record, and a "*" after a comma may open one.
std::size_t AppendReplacingAnswer(std::string& out, std::string_view text, std::size_t copied,
                                  std::size_t answerStart, std::size_t answerEnd, std::string_view newAnswer);

// How much of a brain file is whole.
struct BrainRecords {
  std::uint64_t records = 0;  // whole records
  // Bytes of the whole records and of the empty lines outside them, line ends counted as a single
  // byte each (as servers that keep LF on their disk list them) and as they are.
  std::uint64_t wholeBytesLf = 0;
  std::uint64_t wholeBytesCrLf = 0;
  // The file's size and its LF bytes, to tell how a server's listing size relates to it.
  std::uint64_t fileBytes = 0;
  std::uint64_t lineEnds = 0;
  // A line ends in CR CR LF: its line ends went through two conversions.
  bool doubledCr = false;
};

// Reads the file in pieces (it may be large); an absent or unreadable file has no records.
BrainRecords CountBrainRecords(const std::filesystem::path& brainFile);
// The same count over text in memory.
BrainRecords CountBrainRecordsIn(std::string_view text);
