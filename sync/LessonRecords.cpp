/*
 * Writes, reads and prunes the per-close lesson record files in the server's lesson folder. A
 * record becomes one line of six comma-separated items through LessonRecordLine and is read back
 * by ParseLessonRecords. Days travel as yyyymmdd integers, converted through std::chrono by
 * DayFrom and DayNumber. ServerTimeText turns the server's listing time into both a record's
 * `when` and a file's name. FetchBlockList reads the block list with the same scratch-file
 * pattern.
 */
#include "sync/LessonRecords.h"

#include <chrono>

#include "chat/BrainStore.h"
#include "common/TextFile.h"
#include "common/Windows1252.h"
#include "sync/SharedFiles.h"

namespace {

// Indexed by the value of LessonRecord::Kind, so this order must match the enum: Taught,
// Corrected, Refused.
constexpr std::string_view kKindNames[] = {"taught", "corrected", "refused"};

// A text as one item: no comma, no line end.
std::string AsItem(std::string_view text) {
  return BlankControlCharacters(BrainStore::ToStored(text));
}

// "a,,b" gives "a", "", "b", and a trailing comma gives an empty last item. A record with no
// replaced answer therefore still has six items.
std::vector<std::string_view> SplitItems(std::string_view line) {
  std::vector<std::string_view> items;
  std::size_t begin = 0;
  while (true) {
    const std::size_t comma = line.find(',', begin);
    items.push_back(
        line.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin));
    if (comma == std::string_view::npos) return items;
    begin = comma + 1;
  }
}

// 20240301 becomes year 2024, month 3, day 1.
std::chrono::sys_days DayFrom(int day) {
  return std::chrono::sys_days(std::chrono::year(day / 10000) / std::chrono::month(day / 100 % 100) /
                               std::chrono::day(day % 100));
}

int DayNumber(std::chrono::year_month_day ymd) {
  return static_cast<int>(ymd.year()) * 10000 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(ymd.day()));
}

std::string FolderPath(std::string_view name) {
  return std::string(remote::kLessonFolder) + "/" + std::string(name);
}

void RemoveOldFiles(CFtp& ftp, int today) {
  if (!ftp.ListDir(FolderPath(""), true)) return;
  std::vector<std::string> old;
  // Example: today 20240701 gives oldest 20240103, 180 days back across the leap February. A file
  // of 20240103 stays; one of 20240102 goes.
  const int oldest = DaysBefore(today, kLessonRecordDays);
  for (const CFtpFile& file : ftp.Files()) {
    const auto day = LessonFileDay(file.FileName());
    if (!file.IsDirectory() && day && *day < oldest) old.push_back(file.FileName());
  }
  // The names are collected while walking ftp.Files(), and the deletes run only after that walk
  // has finished.
  for (const std::string& name : old) ftp.DeleteFile(FolderPath(name));
}

}  // namespace

std::string LessonRecordLine(const LessonRecord& record) {
  return std::string(kKindNames[static_cast<int>(record.kind)]) + "," + AsItem(record.when) + "," +
         AsItem(record.computer) + "," + AsItem(record.question) + "," + AsItem(record.answer) + "," +
         AsItem(record.replaced) + "\r\n";
}

std::vector<LessonRecord> ParseLessonRecords(std::string_view content) {
  std::vector<LessonRecord> records;
  for (const std::string_view line : SplitLines(content)) {
    const std::vector<std::string_view> items = SplitItems(line);
    if (items.size() != 6) continue;
    for (int kind = 0; kind < 3; ++kind) {
      // A line whose first item is not a kind name gives no record. Items stay in their stored
      // form, with "|" for ",".
      if (items[0] != kKindNames[kind]) continue;
      records.push_back({static_cast<LessonRecord::Kind>(kind), std::string(items[1]), std::string(items[2]),
                         std::string(items[3]), std::string(items[4]), std::string(items[5])});
    }
  }
  return records;
}

std::string ServerTimeText(std::int64_t listedSeconds) {
  const std::chrono::sys_seconds at{std::chrono::seconds(listedSeconds)};
  const auto day = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::hh_mm_ss time(at - day);
  // "%02d%02d" needs five bytes with its terminator, which fits in eight. Example: 90061 seconds
  // is 1970-01-02 01:01, giving "19700102 0101".
  char clock[8];
  std::snprintf(clock, sizeof clock, "%02d%02d", static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()));
  return std::to_string(DayNumber(std::chrono::year_month_day(day))) + " " + clock;
}

std::optional<int> LessonFileDay(std::string_view name) {
  // "20240105-1200-ab.txt" gives 20240105. Only the digits are checked, not whether the date
  // exists.
  if (name.size() < 9 || name[8] != '-' || !name.ends_with(".txt")) return std::nullopt;
  int day = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    day = day * 10 + (name[i] - '0');
  }
  return day;
}

int DaysBefore(int day, int days) {
  return DayNumber(std::chrono::year_month_day(DayFrom(day) - std::chrono::days(days)));
}

std::vector<LessonRecord> RecordsOfLessons(const std::vector<Lesson>& merged,
                                           const std::vector<Lesson>& refused, std::int64_t serverNow,
                                           const std::string& computer) {
  // Every record of one close shares the same `when`.
  const std::string when = ServerTimeText(serverNow);
  std::vector<LessonRecord> records;
  const auto add = [&](const Lesson& lesson, LessonRecord::Kind kind) {
    records.push_back({kind, when, computer, lesson.question, lesson.answer, lesson.replaced.value_or("")});
  };
  for (const Lesson& lesson : merged) {
    add(lesson,
        lesson.kind == Lesson::Kind::Taught ? LessonRecord::Kind::Taught : LessonRecord::Kind::Corrected);
  }
  for (const Lesson& lesson : refused) add(lesson, LessonRecord::Kind::Refused);
  return records;
}

bool WriteLessonRecords(CFtp& ftp, const std::vector<LessonRecord>& records, std::int64_t serverNow,
                        const std::filesystem::path& scratch) {
  // With no records, nothing on the server is touched.
  if (records.empty()) return true;
  std::string content;
  for (const LessonRecord& record : records) content += LessonRecordLine(record);
  if (!WriteFileAtomically(scratch, content)) return false;
  ftp.MakeDir(std::string(remote::kLessonFolder));  // fails harmlessly when it exists
  std::string name = ServerTimeText(serverNow);
  // Turns "yyyymmdd hhmm" into "yyyymmdd-hhmm", the form LessonFileDay accepts.
  name[8] = '-';
  const bool written =
      static_cast<bool>(UploadInPlace(ftp, scratch, FolderPath(name + "-" + RandomHexName() + ".txt")));
  RemoveFile(scratch);
  // Old files are pruned whether or not the upload worked; the result reports only the upload.
  RemoveOldFiles(ftp, std::stoi(ServerTimeText(serverNow).substr(0, 8)));
  return written;
}

std::optional<std::vector<LessonRecord>> ReadLessonRecords(CFtp& ftp, const std::filesystem::path& scratch) {
  std::vector<std::string> names;
  if (!ftp.ListDir(FolderPath(""), true)) {
    // A listing that fails while the folder is absent means no records, not a failure.
    if (!ftp.FileExist(std::string(remote::kLessonFolder))) return std::vector<LessonRecord>{};
    return std::nullopt;
  }
  for (const CFtpFile& file : ftp.Files()) {
    if (!file.IsDirectory() && LessonFileDay(file.FileName())) names.push_back(file.FileName());
  }
  // Names begin with yyyymmdd-hhmm, so this sort puts them in time order, oldest first.
  std::sort(names.begin(), names.end());
  std::vector<LessonRecord> records;
  for (const std::string& name : names) {
    RemoveFile(scratch);
    // One failed download fails the whole read. A downloaded file that cannot be read back adds no
    // records.
    if (!ftp.GetFile(FolderPath(name), scratch, false)) return std::nullopt;
    for (LessonRecord& record : ParseLessonRecords(ReadFileBytes(scratch).value_or(""))) {
      records.push_back(std::move(record));
    }
  }
  RemoveFile(scratch);
  return records;
}

std::optional<std::string> FetchBlockList(CFtp& ftp, const std::filesystem::path& scratch) {
  std::error_code ignored;
  std::filesystem::create_directories(scratch.parent_path(), ignored);
  RemoveFile(scratch);
  CapDownloads(ftp, kSmallFileMaxBytes);
  const FtpOutcome fetched = ftp.GetFile(std::string(remote::kBlockList), scratch, false);
  // The cap is set only around this download and reset to 0 afterwards.
  CapDownloads(ftp, 0);
  if (!fetched) {
    // A failed fetch of an absent list means an empty list; any other failure gives nothing.
    if (!ftp.FileExist(std::string(remote::kBlockList))) return std::string();
    return std::nullopt;
  }
  std::optional<std::string> content = ReadFileBytes(scratch);
  RemoveFile(scratch);
  return content;
}
