/*
 * Works out the administrator's edits to the shared brain and block list, and applies them on the
 * server. LinesOf splits the brain into lines that keep their byte offsets, and ForEachRecord
 * finds the "*", question, answer triples among them. BlockEdits builds edits from those triples,
 * UndoEdits builds them from lesson records, and EditBrain cuts or replaces exact byte ranges.
 * ChangeSharedBrain and ChangeBlockList take the server lock first and upload only while it is
 * still held; the brain is kept as a generation before `change` runs.
 */
#include "sync/BrainAdmin.h"

#include <algorithm>

#include "chat/BrainRecords.h"
#include "common/TextFile.h"
#include "sync/ServerLayout.h"
#include "sync/SharedBrain.h"
#include "sync/SharedFiles.h"

namespace {

// One line of the file: where it starts, its text without its line end, and where the next starts.
struct Line {
  std::size_t begin = 0;
  std::string_view text;
  std::size_t next = 0;
};

// "\r\n", a lone "\r" and a lone "\n" each end one line, and a final line end gives no extra empty
// line. For "*\r\nq\r\na" the lines are {0,"*",3}, {3,"q",6} and {6,"a",8}. Empty content gives no
// lines.
std::vector<Line> LinesOf(std::string_view content) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < content.size()) {
    std::size_t end = content.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = content.size();
    std::size_t next = end;
    if (next < content.size() && content[next] == '\r') ++next;
    if (next < content.size() && content[next] == '\n') ++next;
    // next == end only for a last line with no line end. It then points one past the content,
    // which ends the loop; EditBrain clamps it with std::min.
    lines.push_back({begin, content.substr(begin, end - begin), next == end ? end + 1 : next});
    begin = lines.back().next;
  }
  return lines;
}

// Calls visit(starLine) for every complete record: a "*" line followed by two lines that are not "*".
template <typename Visit>
void ForEachRecord(const std::vector<Line>& lines, Visit visit) {
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i].text == "*" && lines[i + 1].text != "*" && lines[i + 2].text != "*") {
      visit(i);
      // Skips the question and answer, so that neither is tested as the start of a record. For
      // "*","*","q","a" the record starts at index 1, not 0.
      i += 2;
    }
  }
}

// The first eight characters of `when` as a number, for example "20240105 1200" gives 20240105.
// Any non-digit among them gives 0, so such a record is selected only when `since` is 0 or less.
int DayOfRecord(const LessonRecord& record) {
  int day = 0;
  for (std::size_t i = 0; i < 8 && i < record.when.size(); ++i) {
    if (record.when[i] < '0' || record.when[i] > '9') return 0;
    day = day * 10 + (record.when[i] - '0');
  }
  return day;
}

std::vector<std::string> ListLines(std::string_view content) {
  std::vector<std::string> entries;
  for (const std::string_view line : SplitLines(content)) {
    // Keeps each listed line as it was written, and drops lines that hold no words.
    if (!BlockListWords(line).empty()) entries.emplace_back(line);
  }
  return entries;
}

}  // namespace

std::vector<LessonRecord> SelectLessonRecords(const std::vector<LessonRecord>& records, int since,
                                              const std::string& computer) {
  std::vector<LessonRecord> selected;
  for (const LessonRecord& record : records) {
    if ((computer.empty() || record.computer == computer) && DayOfRecord(record) >= since) {
      selected.push_back(record);
    }
  }
  return selected;
}

std::vector<RecordEdit> UndoEdits(const std::vector<LessonRecord>& records) {
  std::vector<RecordEdit> edits;
  // Records arrive oldest first and are walked newest first. Suppose q was taught as a and then
  // corrected to b: the correction's edit reverts b to a first, and the taught edit then finds q
  // still giving a and removes it.
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    if (record->kind == LessonRecord::Kind::Taught) {
      edits.push_back({record->question, record->answer, std::nullopt});
    } else if (record->kind == LessonRecord::Kind::Corrected && !record->replaced.empty()) {
      edits.push_back({record->question, record->answer, record->replaced});
    }
  }
  return edits;
}

std::vector<RecordEdit> BlockEdits(std::string_view brain, const BlockList& blocked) {
  std::vector<RecordEdit> edits;
  const std::vector<Line> lines = LinesOf(brain);
  ForEachRecord(lines, [&](std::size_t star) {
    const std::string_view question = lines[star + 1].text;
    const std::string_view answer = lines[star + 2].text;
    if (blocked.Holds(question) || blocked.Holds(answer)) {
      // Duplicate records each give their own edit. Because EditBrain takes the first match each
      // time, every duplicate is removed.
      edits.push_back({std::string(question), std::string(answer), std::nullopt});
    }
  });
  return edits;
}

std::string EditBrain(std::string_view brain, const std::vector<RecordEdit>& edits,
                      std::vector<RecordEdit>* made) {
  std::string content(brain);
  for (const RecordEdit& edit : edits) {
    // The lines are split again for each edit, because an earlier edit shifts every later byte
    // offset.
    const std::vector<Line> lines = LinesOf(content);
    std::optional<std::size_t> found;
    ForEachRecord(lines, [&](std::size_t star) {
      if (!found && lines[star + 1].text == edit.question && lines[star + 2].text == edit.answer)
        found = star;
    });
    if (!found) continue;
    const Line& answer = lines[*found + 2];
    if (edit.revertedTo) {
      content.replace(answer.begin, answer.text.size(), *edit.revertedTo);
    } else {
      // The empty line a record is written after goes with it.
      const bool emptyBefore = *found > 0 && lines[*found - 1].text.empty();
      const std::size_t begin = emptyBefore ? lines[*found - 1].begin : lines[*found].begin;
      // Example: for "\r\n*\r\nq\r\na\r\n" the empty line begins at 0 and the answer's next is 11,
      // so the whole 11-byte text is erased.
      content.erase(begin, std::min(answer.next, content.size()) - begin);
    }
    if (made != nullptr) made->push_back(edit);
  }
  return content;
}

std::string BlockListWith(std::string_view content, const std::vector<std::string>& add,
                          const std::vector<std::string>& remove) {
  std::vector<std::string> entries = ListLines(content);
  const auto same = [](const std::string& a, const std::string& b) {
    return BlockListWords(a) == BlockListWords(b);
  };
  // Removal runs before addition, so a word that is in both `remove` and `add` ends up on the
  // list, at its end.
  for (const std::string& word : remove) {
    std::erase_if(entries, [&](const std::string& entry) { return same(entry, word); });
  }
  for (const std::string& word : add) {
    if (std::none_of(entries.begin(), entries.end(), [&](const std::string& e) { return same(e, word); }))
      entries.push_back(word);
  }
  std::string written;
  for (const std::string& entry : entries) written += entry + "\r\n";
  return written;
}

bool ChangeSharedBrain(CFtp& ftp, Waiter& waiter, const std::filesystem::path& folder,
                       const std::function<bool(const std::filesystem::path& brain)>& change,
                       std::string& failure) {
  ServerLock lock(ftp, waiter);
  if (!lock.Acquire()) {
    failure = lock.failure();
    return false;
  }
  const std::filesystem::path brain = folder / "brain.txt";
  const auto listing = ListRootWithProbe(ftp, lock.owner());
  // Removing the old local copy first means the file read after GetFile can only be this download.
  RemoveFile(brain);
  if (!listing || !listing->serverNow || !ftp.GetFile(std::string(remote::kBrain), brain, false)) {
    failure = "!Could not read /brain.txt from the server.";
    return false;
  }
  // The brain as it was, as a generation a restore can put back.
  const std::string generation = GenerationName(DayOf(*listing->serverNow), CountBrainRecords(brain).records);
  if (listing->Find(generation) == nullptr &&
      !UploadInPlace(ftp, brain, generation, [&] { return lock.StillHeld(); })) {
    failure = "!Could not keep the brain as a generation before changing it.";
    return false;
  }
  // Every upload checks lock.StillHeld(), so a copy that has lost the lock puts nothing in place.
  if (!change(brain)) {
    failure = kNothingChanged;
    return false;
  }
  const Placement put =
      UploadInPlace(ftp, brain, std::string(remote::kBrainUpload), [&] { return lock.StillHeld(); });
  if (!put) failure = put.Why("!Another copy took over the lock.");
  RemoveFile(brain);
  return static_cast<bool>(put);
}

bool ChangeBlockList(CFtp& ftp, Waiter& waiter, const std::filesystem::path& folder,
                     const std::function<std::string(const std::string&)>& change, std::string& failure) {
  ServerLock lock(ftp, waiter);
  if (!lock.Acquire()) {
    failure = lock.failure();
    return false;
  }
  const std::optional<std::string> current = FetchBlockList(ftp, folder / "list-on-server.txt");
  if (!current) {
    failure = "!Could not read the block list from the server.";
    return false;
  }
  const std::filesystem::path list = folder / "list.txt";
  if (!WriteFileAtomically(list, change(*current))) {
    failure = "!Could not write the block list on this computer.";
    return false;
  }
  const Placement put =
      UploadInPlace(ftp, list, std::string(remote::kBlockList).substr(1), [&] { return lock.StillHeld(); });
  if (!put) failure = put.Why("!Another copy took over the lock.");
  RemoveFile(list);
  return static_cast<bool>(put);
}
