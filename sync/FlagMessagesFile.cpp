#include "FlagMessagesFile.h"

#include <algorithm>
#include <utility>

#include "BrainStore.h"
#include "TextFile.h"
#include "Windows1252.h"

FlagMessages ReadFlagMessages(const std::filesystem::path& file) {
  const auto bytes = ReadFileBytes(file);
  if (!bytes) return {};
  // By lines, not items: a comma in either line is part of its message (the administrator writes
  // real commas; a user's comma is stored as "|").
  const std::string_view text = *bytes;
  const auto lineAt = [&text](std::size_t begin) {
    const std::size_t end = std::min(text.find_first_of("\r\n", std::min(begin, text.size())), text.size());
    std::size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') ++next;
    return std::pair{text.substr(std::min(begin, text.size()), end - std::min(begin, end)), next};
  };
  const auto [users, second] = lineAt(0);
  FlagMessages messages;
  messages.users = std::string(users);
  messages.admin = std::string(lineAt(second).first);
  return messages;
}

bool WriteFlagMessages(const std::filesystem::path& file, std::string_view usersAsEntered,
                       std::string_view adminAsStored) {
  std::string content = BlankControlCharacters(BrainStore::ToStored(usersAsEntered)) + "\r\n";
  content.append(adminAsStored);
  content += "\r\n";
  return WriteFileAtomically(file, content);
}
