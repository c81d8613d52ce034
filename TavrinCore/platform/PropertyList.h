#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin::plist {

// A property-list value: what the binary property-list format can hold that
// Tavrin stores (dates and keyed-archive ids are refused when read).
struct Value;
using Dictionary = std::map<std::string, Value>;
using Array = std::vector<Value>;
struct Data {
  std::string bytes;
  bool operator==(const Data&) const = default;
};

struct Value {
  std::variant<bool, uint64_t, double, std::string, Data, Array, Dictionary> value;

  const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value); }
  const Array* array() const { return std::get_if<Array>(&value); }
  const std::string* string() const { return std::get_if<std::string>(&value); }
  const Data* data() const { return std::get_if<Data>(&value); }
  const double* real() const { return std::get_if<double>(&value); }
  const uint64_t* integer() const { return std::get_if<uint64_t>(&value); }
  bool operator==(const Value&) const = default;
};

// Reads a binary property list of at most `maxBytes` bytes, nested at most
// `maxDepth` deep. Nothing for anything else: too big, not a binary list,
// damaged, or holding a kind of value listed above as refused.
std::optional<Value> readBinary(std::string_view bytes, size_t maxBytes, int maxDepth = 16);
// The binary form (format version 1.0).
std::string writeBinary(const Value& value);

}  // namespace tavrin::plist
