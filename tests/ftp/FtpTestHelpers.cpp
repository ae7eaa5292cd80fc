/*
 * Sets each byte to the low eight bits of i*7 + i/251.
 */
#include "tests/ftp/FtpTestHelpers.h"

std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}
