#pragma once
// What the administrator's tool does to the shared brain: take back what one computer taught, and
// keep words out of it. Every change runs under the server's lock and first writes the brain as it
// was as a generation, so that it can be put back with a restore.
//
// Edits are byte-exact: a record (a "*" line, a question line, an answer line) that is removed goes
// with the empty line before it; a reverted answer changes only the bytes of that answer; every
// other byte of the file stays as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/BlockList.h"
#include "common/Platform.h"
#include "ftp/CFtp.h"
#include "sync/LessonRecords.h"

// The records of a computer (all when empty) made on `since` (yyyymmdd) or later (0: all).
std::vector<LessonRecord> SelectLessonRecords(const std::vector<LessonRecord>& records, int since,
                                              const std::string& computer);

// One change to one record of the brain.
struct RecordEdit {
  std::string question;
  std::string answer;                     // the answer the record must still give
  std::optional<std::string> revertedTo;  // the answer it gets back; nothing: the record goes
  bool operator==(const RecordEdit&) const = default;
};

// What taking back these lessons does: newest first, a taught record is removed while it still gives
// its answer, a correction reverted while the record still gives the corrected answer. Refused
// lessons never reached the brain.
std::vector<RecordEdit> UndoEdits(const std::vector<LessonRecord>& records);
// Removes every record whose question or answer holds a listed word.
std::vector<RecordEdit> BlockEdits(std::string_view brain, const BlockList& blocked);

// The brain with the edits made; each edit is made to the first record that matches it. `made`
// (may be null) gets the edits that found their record.
std::string EditBrain(std::string_view brain, const std::vector<RecordEdit>& edits,
                      std::vector<RecordEdit>* made = nullptr);

// The block list's content with words added (when absent) or removed; CR LF line ends.
std::string BlockListWith(std::string_view content, const std::vector<std::string>& add,
                          const std::vector<std::string>& remove);

// What ChangeSharedBrain's failure says when `change` gave up.
inline constexpr std::string_view kNothingChanged = "!Nothing was changed.";

// Under the lock: fetches "/brain.txt", writes it as a generation, lets `change` rewrite the local
// copy (it returns false to give up), and puts the result in place. `folder`: where this may keep
// its files. False with a reason beginning with "!".
bool ChangeSharedBrain(CFtp& ftp, Waiter& waiter, const std::filesystem::path& folder,
                       const std::function<bool(const std::filesystem::path& brain)>& change,
                       std::string& failure);

// Under the lock: rewrites "/spärrlista.txt" with `change` of its content. False with a reason.
bool ChangeBlockList(CFtp& ftp, Waiter& waiter, const std::filesystem::path& folder,
                     const std::function<std::string(const std::string&)>& change, std::string& failure);
