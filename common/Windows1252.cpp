/*
 * Converts text between Windows-1252 bytes and UTF-8 using one table for the bytes 0x80 to 0x9F;
 * every other byte is its own code point. When decoding UTF-8, a malformed sequence becomes
 * 0xFFFD, and any code point with no byte, including that one, is written as "?". Lowercasing and
 * the blanking of control characters work on the single-byte form.
 */
#include "common/Windows1252.h"

#include <array>
#include <cstdint>

namespace {

// Code points of bytes 0x80..0x9F; the undefined ones keep their own value.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOf(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

// Encodes by code point size in the standard UTF-8 way: 0xE9 falls in the two-byte range and gives
// 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Code points that are their own byte return directly. The rest are searched in the table, where
// the index is the byte minus 0x80, and anything not found becomes "?".
char ByteOf(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Decodes one UTF-8 sequence at text[i]; returns its length (at least 1) and sets cp, or 0xFFFD
// when the sequence is malformed.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    cp = 0xFFFD;
    return 1;
  }
  // A sequence cut off by the end of the text, or one with a byte below that is not a continuation
  // byte, uses up only its lead byte. The bytes after it are then read again as new sequences.
  if (i + length > text.size()) {
    cp = 0xFFFD;
    return 1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  return length;
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view cp1252) {
  std::string out;
  // A guess at the space needed. Bytes of 0x80 and above take two or three UTF-8 bytes, and the
  // string grows beyond this guess when it has to.
  out.reserve(cp1252.size() + cp1252.size() / 8);
  for (char c : cp1252) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    i += DecodeUtf8(utf8, i, cp);
    out.push_back(ByteOf(cp));
  }
  return out;
}

std::string LowerWindows1252(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    // ASCII capitals and the bytes 0xC0 to 0xDE move up by 0x20, skipping 0xD7, the multiplication
    // sign. For example, "A" (0x41) becomes "a" (0x61).
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) {
      c = static_cast<char>(b + 0x20);
    } else if (b == 0x8A || b == 0x8C || b == 0x8E) {  // Š Œ Ž
      c = static_cast<char>(b + 0x10);
    } else if (b == 0x9F) {  // Ÿ
      c = static_cast<char>(0xFF);
    }
  }
  return out;
}

std::string BlankControlCharacters(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab, CR and LF become spaces as well, while the bytes 0x80 to 0x9F are left untouched.
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return out;
}
