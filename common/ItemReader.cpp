/*
 * Reads comma- or line-separated items one at a time from a text, moving a position through it.
 */
#include "common/ItemReader.h"

std::string_view ItemReader::Next() {
  while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  const std::size_t start = pos_;
  std::size_t end = text_.find_first_of(",\r\n", pos_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view item = text_.substr(start, end - start);
  pos_ = end;
  if (pos_ < text_.size()) {
    const char stop = text_[pos_++];
    // CR LF counts as one delimiter, so no empty item appears between the two.
    if (stop == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  }
  return item;
}
