/*
 * Provides file helpers for sync tests: a uniquely named temporary folder that is removed with its
 * contents on destruction, a generated text of numbered records, and byte-exact file reads and
 * writes. The reads and writes report problems as test failures instead of throwing.
 */
#include "tests/support/SyncTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <system_error>

#include "common/TextFile.h"
#include "common/Windows1252.h"

namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  // A name that already exists makes create_directory return false, so another random name is
  // tried, up to 100 times. If all fail, path_ stays empty and the destructor removes nothing.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(random()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  ADD_FAILURE() << "Could not create a temporary folder";
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path TempFolder::operator/(std::string_view utf8Name) const {
  return path_ / PathFromUtf8(utf8Name);
}

std::string BrainText(int records) {
  std::string text;
  text.reserve(static_cast<std::size_t>(records) * 32);
  const std::string question = W("fråga ");
  for (int i = 0; i < records; ++i) {
    const std::string number = std::to_string(i);
    // Each record is a "*" line followed by a question line and an answer line, both ending in the
    // record's number and separated by CR LF.
    text += "\r\n*\r\n" + question + number + "\r\nsvar " + number + "\r\n";
  }
  return text;
}

std::string ReadBytes(const fs::path& file) {
  auto bytes = ReadFileBytes(file);
  if (!bytes) {
    ADD_FAILURE() << "Cannot read " << file;
    return {};
  }
  return *bytes;
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  // Errors here are ignored; if the folders cannot be made, the write below fails and reports it.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "Cannot write " << file;
}
