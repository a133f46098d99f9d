// The player's own reader and writer of INI-style settings files.
//
// The whole file is held in memory; a value is found by section and key, a missing key is added
// (with its section when needed) and the text is written back when it changed. Matching is the
// store's own: names are made of the characters + - . 0-9 @ A-Z a-z _, and any other character
// ends a name, so a wanted key with trailing spaces ("ChipReset ") matches "ChipReset =1" and
// "ChipReset=1" alike, but not "ChipResetX=1". Case counts; headers and keys are never indented.
// Lines end with LF; a CR before it ends a value. Added lines end with CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tamblor::hw {

// The text never grows beyond this; a longer file is cut to one byte less when read.
inline constexpr std::uint32_t kIniTextLimit = 32768;
inline constexpr std::uint32_t kIniReadLimit = kIniTextLimit - 1;

struct IniStore {
  std::array<char, kIniTextLimit + 1> text{};  // always zero at [length]
  std::uint32_t length = 0;
  std::string path;
  std::uint8_t modified = 0;  // set by every change, cleared by a successful write-back
};

// The file's text (at most its first 32767 bytes); an empty text when it cannot be read.
std::unique_ptr<IniStore> IniOpen(const std::string& path);

// With dest null: the key's value as a decimal number (digits from the value's start, wrapping
// in 32 bits, 0 when there are none). With dest: copies the value up to CR, LF or the end, at
// most size - 1 characters, terminates it and returns the count. -1 when the key is empty or not
// found (dest then unchanged).
std::int32_t IniFind(const IniStore& store, const char* section, const char* key, std::int32_t size, char* dest);

// The value of a key as an unsigned number, or nothing when the key is missing. Unlike IniFind,
// a value that wraps to 0xFFFFFFFF is not taken for a missing key.
std::optional<std::uint32_t> IniFindNumber(const IniStore& store, const char* section, const char* key);

// Sets the key's value: text (its first number & 0x7FFFFFFF characters, when that is not 0), or
// without text the decimal form of number & 0x7FFFFFFF. Replaces an existing value; otherwise adds
// the line at the end of the section, or the section at the end of the text.
// 0 done; 1 the key is empty; 2 the text would grow beyond 32768 bytes (nothing changed).
std::uint8_t IniSet(IniStore& store, const char* section, const char* key, std::uint32_t number, const char* text);

// The key's number; a missing key is added with the default, which is then the result.
std::int32_t IniReadInt(IniStore& store, const char* section, const char* key, std::int32_t default_value);

// IniFind's result into dest; a missing key is added with dest's current text (the caller puts
// the default there first), and dest is left as it was.
std::int32_t IniReadText(IniStore& store, const char* section, const char* key, std::int32_t size, char* dest);

// 0 written; 1 the file cannot be created or written; 2 not modified, nothing written.
std::uint8_t IniWriteBack(IniStore& store);

// Writes back and frees the store: 0. A null store: 1.
std::uint8_t IniClose(std::unique_ptr<IniStore> store);

}  // namespace tamblor::hw
