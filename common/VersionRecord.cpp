/*
 * Parses the text of the version record into its four fields, reading the items in order and
 * turning each numeric item into a float that is 0 when it cannot be read.
 */
#include "common/VersionRecord.h"

#include <charconv>
#include <cmath>

#include "common/ItemReader.h"
#include "common/TextFile.h"

float VersionNumberFrom(std::string_view item) {
  // from_chars accepts neither leading blanks nor a "+", so both are stripped first: " +2.5x"
  // gives 2.5, and an item of only blanks gives 0.
  const auto start = item.find_first_not_of(" \t");
  item.remove_prefix(start == std::string_view::npos ? item.size() : start);
  if (!item.empty() && item.front() == '+') item.remove_prefix(1);
  float value = 0.0f;
  const auto result = std::from_chars(item.data(), item.data() + item.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0.0f;
  return value;
}

VersionRecord ParseVersionRecord(std::string_view text) {
  ItemReader reader(text);
  VersionRecord record;
  record.newestVersion = VersionNumberFrom(reader.Next());
  record.news = std::string(reader.Next());
  record.holidayFlag = VersionNumberFrom(reader.Next());
  record.holidayAnimationInterval = VersionNumberFrom(reader.Next());
  return record;
}

std::optional<VersionRecord> ReadVersionRecord(const std::filesystem::path& file) {
  const auto text = ReadFileBytes(file);
  if (!text) return std::nullopt;
  return ParseVersionRecord(*text);
}
