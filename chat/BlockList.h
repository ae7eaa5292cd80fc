#pragma once
// The words and phrases the bot will neither learn nor say: "spärrlista.txt", kept by the
// administrator on the server and copied into the program folder at each start.
//
// One word or phrase a line, Windows-1252, any line end; blank lines and blanks around an entry are
// ignored. An entry matches a text when its words stand in the text as whole words, one after the
// other, compared as the question matcher compares them before stemming: lower case, å and ä as a,
// ö as o (so "Åsna" in the list also stops "asna"). Words are runs of letters and digits.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The list's file in the program folder and on the server (Windows-1252 name).
inline constexpr std::string_view kBlockListFile = "sp\xE4rrlista.txt";

class BlockList {
 public:
  BlockList() = default;
  // The list of a file's bytes.
  static BlockList Parse(std::string_view content);
  // The list in the file; a missing or unreadable file is an empty list.
  static BlockList Load(const std::filesystem::path& file);

  bool Empty() const { return entries_.empty(); }
  // Whether one of the list's entries stands in the text.
  bool Holds(std::string_view text) const;
  // The entry that stands in the text, as the list writes it; empty when none does.
  std::string Match(std::string_view text) const;
  // The entries as the list writes them, in its order.
  const std::vector<std::string>& Entries() const { return written_; }

 private:
  std::vector<std::vector<std::string>> entries_;  // each entry's compared words
  std::vector<std::string> written_;
};

// A text's words as the list compares them.
std::vector<std::string> BlockListWords(std::string_view text);
