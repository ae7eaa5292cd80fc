#include "sync/FlagMessagesFile.h"

#include <algorithm>

#include "chat/BrainStore.h"
#include "common/TextFile.h"
#include "common/Windows1252.h"

FlagMessages ReadFlagMessages(const std::filesystem::path& file) {
  const auto bytes = ReadFileBytes(file);
  if (!bytes) return {};
  // By lines, not items: a comma in either line is part of its message (the administrator writes
  // real commas; a user's comma is stored as "|").
  const std::vector<std::string_view> lines = SplitLines(*bytes);
  FlagMessages messages;
  if (!lines.empty()) messages.users = std::string(lines[0]);
  if (lines.size() > 1) messages.admin = std::string(lines[1]);
  return messages;
}

bool WriteFlagMessages(const std::filesystem::path& file, std::string_view usersAsEntered,
                       std::string_view adminAsStored) {
  std::string content = BlankControlCharacters(BrainStore::ToStored(usersAsEntered)) + "\r\n";
  content.append(adminAsStored);
  content += "\r\n";
  return WriteFileAtomically(file, content);
}
