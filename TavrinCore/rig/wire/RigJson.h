#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/Json.h"

// Readers of the unsigned numbers of rig documents (revisions, sequences,
// generations), which the JSON reader only offers as signed integers.
namespace tavrin::rigjson {

// A whole number from 0 to 2^64 − 1; anything else fails with the reader's
// own messages.
uint64_t unsigned64(const json::Reader& reader, std::string_view key);
// A whole number from 0 to 2^32 − 1.
uint32_t unsigned32(const json::Reader& reader, std::string_view key);
// A signed 32-bit whole number.
int32_t signed32(const json::Reader& reader, std::string_view key);

// An optional list of documents; absent reads as empty.
template <class T>
std::vector<T> listOf(const json::Reader& reader, std::string_view key) {
  std::vector<T> out;
  if (auto items = reader.optArray(key))
    for (const auto& item : *items) out.push_back(T::decode(item));
  return out;
}

template <class T>
json::Value encodeList(const std::vector<T>& items) {
  json::Value list = json::Value::array();
  for (const auto& item : items) list.push_back(item.encode());
  return list;
}

// The canonical bytes of a rig document: compact JSON, sorted keys, slashes
// not escaped. A number that is not finite has no JSON form: Error.
std::string canonical(const json::Value& value);

}  // namespace tavrin::rigjson
