/*
 * Reads and writes whole files and files of lines for the programs. A replacing write goes to a
 * temporary file named after the target with ".tmp-write" added, which is then renamed over the
 * target. The durable variants also push the data to disk and, outside Windows, flush the folder
 * entry. Appends either flush through stdio or go through a plain stream. The line helpers build
 * on SplitLines to keep a file whose lines are each stored once.
 */
#include "common/TextFile.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Empties stdio's buffer into the operating system, then asks it to write the file's data to disk;
// either step failing fails the whole.
bool FlushToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return ::fsync(::fileno(file)) == 0;
#endif
}

// A rename or a new file is only durable once its folder's entry is; Windows has no such step.
void FlushFolder([[maybe_unused]] const fs::path& file) {
#ifndef _WIN32
  fs::path folder = file.parent_path();
  // A bare file name lives in the current folder.
  if (folder.empty()) folder = ".";
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
#endif
}

// Opens with the platform's own path type, so that non-ASCII names work on Windows too.
std::FILE* OpenFile(const fs::path& file, const char* mode) {
#ifdef _WIN32
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(file.c_str(), wideMode.c_str());
#else
  return std::fopen(file.c_str(), mode);
#endif
}

bool WriteAndFlush(const fs::path& file, const char* mode, std::string_view bytes) {
  std::FILE* out = OpenFile(file, mode);
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && FlushToDisk(out);
  // fclose runs even when writing failed, so the handle is closed in every case; its result counts
  // too.
  return std::fclose(out) == 0 && written;
}

}  // namespace

fs::path PathFromUtf8(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::optional<std::string> ReadFileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // The size only reserves space; when it cannot be read, the loop still reads everything.
  if (!ec) bytes.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  // The gcount test keeps the short last piece, on which read() fails at the end of the file.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool WriteFileAtomically(const fs::path& file, std::string_view bytes) {
  fs::path temporary = file;
  // The temporary takes the target's name, so it sits in the same folder and the rename stays
  // within one file system.
  temporary += ".tmp-write";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  // fs::rename replaces an existing target, so a reader sees either the old bytes or the new ones.
  fs::rename(temporary, file, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

bool WriteFileDurably(const fs::path& file, std::string_view bytes) {
  fs::path temporary = file;
  temporary += ".tmp-write";
  std::error_code ec;
  if (!WriteAndFlush(temporary, "wb", bytes)) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  // The folder is flushed only after the rename, so that the new entry itself is on disk.
  FlushFolder(file);
  return true;
}

bool AppendToFileDurably(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  // Checked before writing, since the append creates the file; only a new entry needs its folder
  // flushed.
  const bool existed = fs::exists(file, ec);
  if (!WriteAndFlush(file, "ab", bytes)) return false;
  if (!existed) FlushFolder(file);
  return true;
}

bool AppendToFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return static_cast<bool>(out);
}

bool CopyFileAtomically(const fs::path& from, const fs::path& to) {
  const auto bytes = ReadFileBytes(from);
  return bytes && WriteFileAtomically(to, *bytes);
}

bool RemoveFile(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  // Success means the file is gone afterwards, so removing a missing file also succeeds.
  return !fs::exists(file, ec);
}

bool FileExists(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    // CR LF steps over two bytes and any other line end over one; "a\r\nb\n" gives "a" and "b",
    // with no empty line at the end.
    begin = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

bool FileHasLine(const std::filesystem::path& file, std::string_view line) {
  // A missing or unreadable file reads as empty and so has no lines.
  const std::string bytes = ReadFileBytes(file).value_or("");
  for (const std::string_view each : SplitLines(bytes)) {
    if (each == line) return true;
  }
  return false;
}

bool AddLineToFile(const std::filesystem::path& file, std::string_view line) {
  // An existing line leaves the file untouched, so adding the same line twice stores it once.
  if (FileHasLine(file, line)) return true;
  std::error_code ignored;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  std::string bytes = ReadFileBytes(file).value_or("");
  bytes.append(line).append("\r\n");
  return WriteFileAtomically(file, bytes);
}
