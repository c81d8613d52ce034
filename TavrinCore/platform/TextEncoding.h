#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::text {

// Single-byte texts of older files (MIDI lyrics and names written on Windows
// or older Macs) as UTF-8, through the system's converter. Windows code page
// 1252 leaves five bytes undefined (0x81 0x8D 0x8F 0x90 0x9D): a text holding
// one is none. ISO 8859-1 gives every byte a character.
std::optional<std::string> fromWindows1252(std::string_view bytes);
std::optional<std::string> fromLatin1(std::string_view bytes);

}  // namespace tavrin::text
