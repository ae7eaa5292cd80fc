#include "chat/LessonJournal.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>

#include "chat/BrainRecords.h"
#include "chat/BrainStore.h"
#include "common/TextFile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::uint32_t Fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

char KindLetter(Lesson::Kind kind) {
  return kind == Lesson::Kind::Taught ? 'T' : 'C';
}

// Calls visit(line) for every line that CR LF or LF closes; a last line without its line end is
// a write that never finished and is left out.
template <typename Visit>
void ForEachCompleteLine(std::string_view text, Visit visit) {
  std::size_t begin = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', begin)) {
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    begin = end + 1;
  }
}

}  // namespace

LessonJournal::LessonJournal(fs::path file) : file_(std::move(file)) {}

std::string LessonJournal::Line(const Lesson& lesson) {
  std::string body;
  body += KindLetter(lesson.kind);
  body += ',';
  body += lesson.question;
  body += ',';
  body += lesson.answer;
  if (lesson.kind == Lesson::Kind::Corrected && lesson.replaced) {
    body += ',';
    body += *lesson.replaced;
  }
  return body + ',' + Hex(Fnv1a(body)) + std::string(kLineEnd);
}

bool LessonJournal::Parse(std::string_view line, Lesson& lesson) {
  const std::size_t checksumComma = line.rfind(',');
  if (checksumComma == std::string_view::npos) return false;
  const std::string_view body = line.substr(0, checksumComma);
  if (line.substr(checksumComma + 1) != Hex(Fnv1a(body))) return false;
  const std::size_t first = body.find(',');
  if (first != 1) return false;
  const std::size_t second = body.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  const std::size_t third = body.find(',', second + 1);
  if (body[0] != 'T' && body[0] != 'C') return false;
  lesson.kind = body[0] == 'T' ? Lesson::Kind::Taught : Lesson::Kind::Corrected;
  if (third != std::string_view::npos &&
      (lesson.kind == Lesson::Kind::Taught || body.find(',', third + 1) != std::string_view::npos))
    return false;
  lesson.question = std::string(body.substr(first + 1, second - first - 1));
  lesson.answer =
      std::string(body.substr(second + 1, third == std::string_view::npos ? third : third - second - 1));
  lesson.replaced.reset();
  if (third != std::string_view::npos) lesson.replaced = std::string(body.substr(third + 1));
  return true;
}

bool LessonJournal::Record(const Lesson& lesson) const {
  if (!BrainStore::CanStore(lesson.question) || !BrainStore::CanStore(lesson.answer)) return false;
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  std::string bytes;
  // A line cut short by a crash gets its own line end first, so it cannot swallow this entry; it
  // then fails its checksum.
  const auto size = fs::file_size(file_, ec);
  if (!ec && size > 0) {
    const auto existing = ReadFileBytes(file_);
    if (existing && existing->back() != '\n') bytes += kLineEnd;
  }
  bytes += Line(lesson);
  return AppendToFileDurably(file_, bytes);
}

std::vector<Lesson> LessonJournal::Read() const {
  std::vector<Lesson> lessons;
  const auto text = ReadFileBytes(file_);
  if (!text) return lessons;
  ForEachCompleteLine(*text, [&](std::string_view line) {
    Lesson lesson;
    if (Parse(line, lesson)) lessons.push_back(std::move(lesson));
  });
  return lessons;
}

std::size_t LessonJournal::SetAside(const std::filesystem::path& asideFile) const {
  const auto text = ReadFileBytes(file_);
  if (!text) return 0;
  std::string kept, aside;
  ForEachCompleteLine(*text, [&](std::string_view line) {
    Lesson lesson;
    if (!Parse(line, lesson)) return;
    const bool storable = BrainStore::CanStore(lesson.question) && BrainStore::CanStore(lesson.answer) &&
                          (!lesson.replaced || BrainStore::CanStore(*lesson.replaced));
    (storable ? kept : aside) += Line(lesson);
  });
  if (aside.empty()) return 0;
  std::error_code ignored;
  std::filesystem::create_directories(asideFile.parent_path(), ignored);
  // The lessons reach the other file before they leave the journal: a crash keeps them twice at
  // worst, never nowhere.
  if (!AppendToFileDurably(asideFile, aside)) return 0;
  const bool rewritten = kept.empty() ? RemoveFile(file_) : WriteFileDurably(file_, kept);
  if (!rewritten) return 0;
  std::size_t count = 0;
  for (const char c : aside) count += c == '\n' ? 1 : 0;
  return count;
}

bool LessonJournal::Forget(std::size_t count) const {
  const auto text = ReadFileBytes(file_);
  if (!text) return true;
  std::string kept;
  std::size_t complete = 0;
  ForEachCompleteLine(*text, [&](std::string_view line) {
    Lesson lesson;
    if (!Parse(line, lesson)) return;
    if (++complete > count) kept += Line(lesson);
  });
  if (kept.empty()) return RemoveFile(file_);
  return WriteFileDurably(file_, kept);
}

bool LessonJournal::Withdraw(const Lesson& lesson) const {
  std::vector<Lesson> lessons = Read();
  for (auto last = lessons.rbegin(); last != lessons.rend(); ++last) {
    if (*last != lesson) continue;
    lessons.erase(std::next(last).base());
    std::string kept;
    for (const Lesson& entry : lessons) kept += Line(entry);
    return kept.empty() ? RemoveFile(file_) : WriteFileDurably(file_, kept);
  }
  return true;
}

namespace {

// A correction of an answer this copy taught itself is part of that lesson: the server gets the
// record as it stands now, once. (Replayed separately, the taught answer would be added again at
// every replay after its correction had replaced it.)
std::vector<Lesson> Folded(const std::vector<Lesson>& lessons) {
  std::vector<Lesson> folded;
  for (const Lesson& lesson : lessons) {
    if (lesson.kind == Lesson::Kind::Corrected && lesson.replaced) {
      const auto taught = std::find_if(folded.rbegin(), folded.rend(), [&](const Lesson& earlier) {
        return earlier.kind == Lesson::Kind::Taught && earlier.question == lesson.question &&
               earlier.answer == *lesson.replaced;
      });
      if (taught != folded.rend()) {
        taught->answer = lesson.answer;
        continue;
      }
    }
    folded.push_back(lesson);
  }
  return folded;
}

// The brain held in memory while lessons are replayed onto it, so that a replay reads and writes
// the file once however many lessons it holds. It answers as the store does: the first record of a
// question gives its answer, and records are appended as AppendRecord writes them.
class BrainInMemory {
 public:
  explicit BrainInMemory(std::string text) : text_(std::move(text)) {
    ForEachRecordIn(text_, [this](const RecordSpan& record) {
      const std::string question(record.question);
      pairs_.emplace(question, std::string(record.answer));
      if (first_.contains(question)) return;
      first_.emplace(question, records_.size());
      records_.push_back({question, std::string(record.answer), record.answerStart, record.answerEnd, false});
    });
  }

  std::optional<std::string> FirstAnswer(const std::string& question) const {
    const auto found = first_.find(question);
    if (found == first_.end()) return std::nullopt;
    return records_[found->second].answer;
  }
  bool AnyRecordGives(const std::string& question, const std::string& answer) const {
    return pairs_.find({question, answer}) != pairs_.end();
  }
  void Append(const std::string& question, const std::string& answer) {
    pairs_.emplace(question, answer);
    if (!first_.contains(question)) first_.emplace(question, records_.size());
    records_.push_back({question, answer, 0, 0, true});
  }
  void Replace(const std::string& question, const std::string& answer) {
    Record& record = records_[first_.at(question)];
    // The pair the record gave is gone unless another record still gives it.
    pairs_.erase(pairs_.find({question, record.answer}));
    record.answer = answer;
    record.changed = true;
    pairs_.emplace(question, answer);
  }

  // The text with every change made: a changed answer as ReplaceAnswer writes it, and the appended
  // records after a line end.
  std::string Text() const {
    std::string out;
    std::size_t copied = 0;
    for (const Record& record : records_) {
      if (!record.changed || record.appended) continue;
      copied = AppendReplacingAnswer(out, text_, copied, record.start, record.end, record.answer);
    }
    out.append(text_, copied);
    bool open = !out.empty() && out.back() != '\n' && out.back() != '\r';
    for (const Record& record : records_) {
      if (!record.appended) continue;
      if (open) out += "\r\n";
      open = false;
      out += "\r\n*\r\n" + record.question + "\r\n" + record.answer + "\r\n";
    }
    return out;
  }

 private:
  struct Record {
    std::string question;
    std::string answer;
    std::size_t start;  // the answer item in the text read, blanks before it included
    std::size_t end;
    bool appended;
    bool changed = false;
  };
  std::string text_;
  std::vector<Record> records_;  // the first record of each question, then the appended ones
  std::unordered_map<std::string, std::size_t> first_;
  std::multiset<std::pair<std::string, std::string>> pairs_;
};

// One replay of the lessons in journal order. `changed`: whether it changed anything; every change
// changes a record, so a replay that changes nothing leaves the brain as it was. False when a
// lesson cannot be stored in the brain's format.
bool ApplyOnce(BrainInMemory& brain, const std::vector<Lesson>& lessons, bool& changed,
               std::vector<Lesson>* applied) {
  changed = false;
  for (const Lesson& lesson : lessons) {
    if (!BrainStore::CanStore(lesson.question) || !BrainStore::CanStore(lesson.answer)) return false;
    const auto current = brain.FirstAnswer(lesson.question);
    bool written = false;
    if (lesson.kind == Lesson::Kind::Taught) {
      written = !brain.AnyRecordGives(lesson.question, lesson.answer);
      if (written) brain.Append(lesson.question, lesson.answer);
    } else if (!current) {
      written = true;
      brain.Append(lesson.question, lesson.answer);
    } else if (*current != lesson.answer && (!lesson.replaced || *current == *lesson.replaced)) {
      written = true;
      brain.Replace(lesson.question, lesson.answer);
    }
    if (!written) continue;
    changed = true;
    if (applied == nullptr) continue;
    Lesson done = lesson;
    done.replaced = lesson.kind == Lesson::Kind::Corrected ? current : std::nullopt;
    applied->push_back(std::move(done));
  }
  return true;
}

// A replay can make an earlier correction of the journal hold again (its replaced answer is what a
// later one wrote, e.g. after the journal was replayed locally onto another brain at a start); the
// lessons are replayed until a replay changes nothing, so that a second merge finds nothing to do.
constexpr int kMostReplays = 4;

}  // namespace

bool ApplyLessons(const fs::path& brainFile, const std::vector<Lesson>& lessons,
                  std::vector<Lesson>* applied) {
  if (lessons.empty()) return true;
  const std::vector<Lesson> folded = Folded(lessons);
  BrainInMemory brain(ReadFileBytes(brainFile).value_or(std::string()));
  bool any = false;
  for (int replay = 0; replay < kMostReplays; ++replay) {
    bool changed = false;
    if (!ApplyOnce(brain, folded, changed, applied)) return false;
    any = any || changed;
    if (!changed) break;
  }
  return !any || WriteFileAtomically(brainFile, brain.Text());
}
