/*
 * Builds and checks detached Ed25519 signatures over a release, using libsodium, and tests whether
 * a program image is an executable for the machine and platform this build targets. SignRelease
 * and VerifyRelease both sign the same message from SignedMessage, so that message must stay
 * identical on both sides. The ELF and PE checks read header fields in place with Read16 and
 * Read32, and IsExecutableForThisPlatform picks one of them at compile time. Keys are carried as
 * raw byte strings, and EncodeHex and DecodeHex turn them into text and back.
 */
#include "updater/Release.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "common/Settings.h"
#include "common/UpdateTrial.h"
#include "common/VersionRecord.h"

namespace {

constexpr std::string_view kMessageTag = "Vimo release 1";

void InitSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// The tag, the remote program name and the version text each end in a NUL, then the program's
// bytes follow. This means a signature holds only for this program name at this exact version.
std::string SignedMessage(float version, std::string_view program) {
  std::string message;
  const std::string versionText = ReleaseVersionText(version);
  message.reserve(kMessageTag.size() + versionText.size() + 32 + program.size());
  message.append(kMessageTag).push_back('\0');
  message.append(kRemoteMainProgram).push_back('\0');
  message.append(versionText).push_back('\0');
  message.append(program);
  return message;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// For example, bytes 0x64 0x86 read little endian give 0x8664.
std::uint16_t Read16(std::string_view bytes, std::size_t at, bool littleEndian) {
  const auto b0 = static_cast<unsigned char>(bytes[at]);
  const auto b1 = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<std::uint16_t>(littleEndian ? (b0 | b1 << 8) : (b1 | b0 << 8));
}

// Always little endian: bytes 01 00 00 00 give 1, because the loop starts at the highest byte and
// shifts each lower one in after it.
std::uint32_t Read32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// ELF e_machine and PE Machine values of the machine this build runs on.
#if defined(__x86_64__) || defined(_M_X64)
constexpr std::uint16_t kElfMachine = 62;
constexpr std::uint16_t kPeMachine = 0x8664;
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::uint16_t kElfMachine = 183;
constexpr std::uint16_t kPeMachine = 0xAA64;
#elif defined(__i386__) || defined(_M_IX86)
constexpr std::uint16_t kElfMachine = 3;
constexpr std::uint16_t kPeMachine = 0x14C;
#else
#error "Name this machine's executable format in Release.cpp"
#endif

[[maybe_unused]] bool IsElfForThisMachine(std::string_view image) {
  constexpr std::size_t kHeaderSize = 52;  // the smaller, 32-bit header
  if (image.size() < kHeaderSize || image.substr(0, 4) !=
                                        "\x7f"
                                        "ELF")
    return false;
  const int wordClass = image[4];  // 1: 32-bit, 2: 64-bit
  const int byteOrder = image[5];  // 1: little endian
  // The class must match this build's pointer size, so a 32-bit image is refused by a 64-bit
  // build.
  if (wordClass != (sizeof(void*) == 8 ? 2 : 1) || byteOrder != 1) return false;
  // A 64-bit header needs 64 bytes, so images between 52 and 63 bytes are refused here.
  if (wordClass == 2 && image.size() < 64) return false;
  const std::uint16_t type = Read16(image, 16, true);  // 2: program, 3: position-independent program
  return (type == 2 || type == 3) && Read16(image, 18, true) == kElfMachine;
}

[[maybe_unused]] bool IsPeForThisMachine(std::string_view image) {
  if (image.size() < 64 || image.substr(0, 2) != "MZ") return false;
  // The 32-bit value at offset 60 gives where the PE header starts.
  const std::uint32_t peHeader = Read32(image, 60);
  // The size is compared before subtracting, so that a huge offset cannot wrap the check. The 24
  // bytes cover the signature and the fields read below.
  if (peHeader > image.size() || image.size() - peHeader < 24) return false;
  if (image.substr(peHeader, 4) != std::string_view("PE\0\0", 4)) return false;
  const std::uint16_t characteristics = Read16(image, peHeader + 22, true);
  const bool isDll = (characteristics & 0x2000) != 0;
  // The machine must match, the 0x0002 bit must be set and the DLL bit must be clear.
  return Read16(image, peHeader + 4, true) == kPeMachine && (characteristics & 0x0002) != 0 && !isDll;
}

}  // namespace

std::string ReleaseSignatureName() {
  return std::string(kRemoteMainProgram) + ".sig";
}

std::string ReleaseVersionText(float version) {
  return VersionText(version);
}

float ReleaseVersionFrom(std::string_view text) {
  return VersionNumberFrom(text);
}

ReleaseKeyPair GenerateReleaseKeyPair() {
  InitSodium();
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(publicKey, secretKey);
  ReleaseKeyPair pair{std::string(reinterpret_cast<char*>(publicKey), sizeof publicKey),
                      std::string(reinterpret_cast<char*>(secretKey), sizeof secretKey)};
  // The secret key is wiped from the stack once it has been copied into the returned pair.
  sodium_memzero(secretKey, sizeof secretKey);
  return pair;
}

std::string PublicKeyOf(std::string_view secretKey) {
  // A key of the wrong size gives an empty string, not an exception. An empty string will then
  // fail VerifyRelease's size check.
  if (secretKey.size() != kReleaseSecretKeySize) return {};
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_ed25519_sk_to_pk(publicKey, Bytes(secretKey));
  return std::string(reinterpret_cast<char*>(publicKey), sizeof publicKey);
}

std::optional<std::string> SignRelease(std::string_view secretKey, float version, std::string_view program) {
  // Ties the sizes declared for callers to libsodium's, so the size checks below match what
  // libsodium reads.
  static_assert(crypto_sign_BYTES == kReleaseSignatureSize &&
                crypto_sign_SECRETKEYBYTES == kReleaseSecretKeySize &&
                crypto_sign_PUBLICKEYBYTES == kReleasePublicKeySize);
  if (secretKey.size() != kReleaseSecretKeySize) return std::nullopt;
  InitSodium();
  const std::string message = SignedMessage(version, program);
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, Bytes(message), message.size(), Bytes(secretKey));
  return std::string(reinterpret_cast<char*>(signature), sizeof signature);
}

bool VerifyRelease(std::string_view publicKey, float version, std::string_view program,
                   std::string_view signature) {
  // Sizes are checked before libsodium is touched, so a short or damaged signature just gives
  // false.
  if (publicKey.size() != kReleasePublicKeySize || signature.size() != kReleaseSignatureSize) return false;
  InitSodium();
  const std::string message = SignedMessage(version, program);
  return crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(), Bytes(publicKey)) == 0;
}

std::string CompiledReleasePublicKey() {
  // If the compiled-in key is not valid hex, the result is empty, and every later verification
  // then fails.
  return DecodeHex(VIMO_RELEASE_PUBLIC_KEY).value_or(std::string());
}

bool IsExecutableForThisPlatform(std::string_view program) {
#ifdef _WIN32
  return IsPeForThisMachine(program);
#else
  return IsElfForThisMachine(program);
#endif
}

std::string EncodeHex(std::string_view bytes) {
  // Lowercase, two digits per byte: 0xAB becomes "ab".
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    text += kDigits[value >> 4];
    text += kDigits[value & 15];
  }
  return text;
}

std::optional<std::string> DecodeHex(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  // Only outer whitespace is trimmed. Text that is all whitespace becomes empty and decodes to an
  // empty string, not to nullopt.
  text = first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // Both digits must be consumed, so "0g" fails even though "0" alone parses. For example, "0a"
    // gives the byte 10.
    if (result.ec != std::errc() || result.ptr != text.data() + i + 2) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}
