/*
 * Encodes and decodes the host protocol's messages: each field is written as its decimal length, a
 * colon and its raw bytes, so fields may hold colons or NULs, e.g. {"ok", "a:b"} becomes
 * "2:ok3:a:b".
 */
#include "tests/support/TestServerHost.h"

#include <stdexcept>

std::string EncodeHostMessage(const HostMessage& message) {
  std::string bytes;
  for (const auto& field : message) bytes += std::to_string(field.size()) + ":" + field;
  return bytes;
}

HostMessage DecodeHostMessage(const std::string& bytes) {
  HostMessage message;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t colon = bytes.find(':', at);
    // More than 12 length digits are refused before stoull reads them.
    if (colon == std::string::npos || colon == at || colon - at > 12) throw std::runtime_error("bad message");
    const std::size_t length = std::stoull(bytes.substr(at, colon - at));
    // The remaining bytes after the colon must hold the whole field.
    if (length > bytes.size() - colon - 1) throw std::runtime_error("message cut short");
    message.push_back(bytes.substr(colon + 1, length));
    at = colon + 1 + length;
  }
  return message;
}
