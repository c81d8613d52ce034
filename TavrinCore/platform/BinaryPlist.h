#pragma once

// Apple's binary property lists ("bplist00"), limited to a top-level
// dictionary of integers, reals, strings and data. Every node read is checked
// for its type: a file made elsewhere (or damaged) can hold anything.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin::plist {

using Data = std::vector<uint8_t>;
using Value = std::variant<int64_t, double, std::string, Data>;
using Dictionary = std::map<std::string, Value>;

// The named entries of the dictionary at the top of a binary property list.
// Entries whose value is of another kind (arrays, dates, booleans, nested
// dictionaries ...) are left out, and so are strings that are not
// well-formed UTF-8 (or hold a NUL), so a caller that needs a key of a given
// type finds it missing. Nothing when the bytes are not a binary property
// list or its top is no dictionary. Only the named keys are looked up: the
// library's walk over all keys stops the process on a key holding a NUL.
std::optional<Dictionary> readBinary(std::string_view bytes, const std::vector<std::string>& keys);

// The dictionary as a binary property list; nothing when the library fails.
std::optional<std::string> writeBinary(const Dictionary& dictionary);

}  // namespace tavrin::plist
