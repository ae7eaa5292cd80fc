#pragma once
// Who taught the shared brain what: every close that merges lessons into "/brain.txt" leaves one
// file in "/lektioner/" with a line per lesson, written under the lock once the brain is in place.
// The administrator's tool reads them to list and take back what a computer taught.
//
// A file is named "<yyyymmdd>-<hhmm>-<random>.txt" by the server's time of the close. Its lines are
// Windows-1252 ended by CR LF, six comma-separated items:
//   <kind>,<yyyymmdd hhmm>,<computer>,<question>,<answer>,<replaced answer>
// kind "taught", "corrected" or "refused" (a lesson the block list kept out); the texts in stored
// form (commas as "|"), the replaced answer empty but for a correction. Files older than
// kLessonRecordDays by the server's date are removed under the lock.
//
// Nothing here is worth a failed close: every call is quiet and only says whether it worked.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/LessonJournal.h"
#include "ftp/CFtp.h"

namespace remote {
inline constexpr std::string_view kLessonFolder = "/lektioner";
inline constexpr std::string_view kBlockList = "/sp\xE4rrlista.txt";
}  // namespace remote

inline constexpr int kLessonRecordDays = 180;

struct LessonRecord {
  enum class Kind { Taught, Corrected, Refused };
  Kind kind = Kind::Taught;
  std::string when;  // "yyyymmdd hhmm", the server's time
  std::string computer;
  std::string question;
  std::string answer;
  std::string replaced;
  bool operator==(const LessonRecord&) const = default;
};

std::string LessonRecordLine(const LessonRecord& record);
// The records of a file's bytes; lines that are not records are skipped.
std::vector<LessonRecord> ParseLessonRecords(std::string_view content);
// "yyyymmdd hhmm" of a listing time (seconds in the listing's own terms).
std::string ServerTimeText(std::int64_t listedSeconds);
// The day (yyyymmdd) a record file's name gives; nothing for a name that is none.
std::optional<int> LessonFileDay(std::string_view name);
// The day (yyyymmdd) `days` before `day`.
int DaysBefore(int day, int days);

// The records of the lessons a close merged, `refused` among them.
std::vector<LessonRecord> RecordsOfLessons(const std::vector<Lesson>& merged,
                                           const std::vector<Lesson>& refused, std::int64_t serverNow,
                                           const std::string& computer);

// Writes the records as a new file of the folder, made when missing, and removes files older than
// kLessonRecordDays. The caller holds the lock. `scratch`: a local file this may write.
bool WriteLessonRecords(CFtp& ftp, const std::vector<LessonRecord>& records, std::int64_t serverNow,
                        const std::filesystem::path& scratch);

// Every record of the folder, oldest file first; nothing when the folder cannot be listed (an
// absent folder has no records).
std::optional<std::vector<LessonRecord>> ReadLessonRecords(CFtp& ftp, const std::filesystem::path& scratch);

// The block list as the server has it: an absent file is an empty list; nothing when it could not
// be read. Bounded like the other small files.
std::optional<std::string> FetchBlockList(CFtp& ftp, const std::filesystem::path& scratch);
