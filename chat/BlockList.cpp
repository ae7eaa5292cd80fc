/*
 * Lowers a Windows-1252 text, cuts it into runs of word bytes and folds accented vowels, giving
 * the words both the list and a checked text are compared as. Parse makes each trimmed line with
 * words into one entry, storing its compared words and its written form at the same index. Match
 * looks for each entry's words in list order and returns the first entry's written form.
 */
#include "chat/BlockList.h"

#include <algorithm>

#include "common/TextFile.h"
#include "common/Windows1252.h"

namespace {

bool IsWordByte(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0xC0 ||
         b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9A || b == 0x9C || b == 0x9E || b == 0x9F;
}

// å and ä as a, ö as o, and the other accented vowels as their plain letter, as the matcher reads
// them.
char Folded(unsigned char b) {
  // Only lower-case accented bytes need folding because lowering runs first; any other byte passes
  // through unchanged.
  if (b >= 0xE0 && b <= 0xE5) return 'a';
  if (b >= 0xE8 && b <= 0xEB) return 'e';
  if (b >= 0xEC && b <= 0xEF) return 'i';
  if ((b >= 0xF2 && b <= 0xF6) || b == 0xF8) return 'o';
  if (b >= 0xF9 && b <= 0xFC) return 'u';
  return static_cast<char>(b);
}

std::string_view Trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

}  // namespace

std::vector<std::string> BlockListWords(std::string_view text) {
  const std::string lower = LowerWindows1252(text);
  std::vector<std::string> words;
  std::string word;
  for (const char c : lower) {
    const auto b = static_cast<unsigned char>(c);
    if (IsWordByte(b)) {
      word += Folded(b);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  // A text that ends on a word byte still has its last word kept.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

BlockList BlockList::Parse(std::string_view content) {
  BlockList list;
  for (const std::string_view line : SplitLines(content)) {
    const std::string_view entry = Trimmed(line);
    std::vector<std::string> words = BlockListWords(entry);
    // A line without word bytes, such as one of only punctuation, adds nothing to either vector,
    // so the two stay index-aligned.
    if (words.empty()) continue;
    list.entries_.push_back(std::move(words));
    list.written_.emplace_back(entry);
  }
  return list;
}

BlockList BlockList::Load(const std::filesystem::path& file) {
  return Parse(ReadFileBytes(file).value_or(std::string()));
}

std::string BlockList::Match(std::string_view text) const {
  if (entries_.empty()) return {};
  const std::vector<std::string> words = BlockListWords(text);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // std::search needs the entry's words as one consecutive run of whole words: {"dum","bot"}
    // matches "en dum bot!" (en, dum, bot) but not "dumbot".
    if (std::search(words.begin(), words.end(), entries_[i].begin(), entries_[i].end()) != words.end()) {
      return written_[i];
    }
  }
  return {};
}

bool BlockList::Holds(std::string_view text) const {
  return !Match(text).empty();
}
