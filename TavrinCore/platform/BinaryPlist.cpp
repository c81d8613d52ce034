#include "TavrinCore/platform/BinaryPlist.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

#include "TavrinCore/platform/Text.h"

namespace tavrin::plist {

namespace {

struct NodeFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

std::optional<Value> readValue(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      // The format stores signed 64-bit integers; the library hands them out
      // as their unsigned bit pattern.
      return static_cast<int64_t>(v);
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return v;
    }
    case PLIST_STRING: {
      // The pointer forms: the copying getters assert on a NUL inside.
      uint64_t length = 0;
      const char* chars = plist_get_string_ptr(node, &length);
      if (!chars) return std::nullopt;
      std::string s(chars, length);
      // Only well-formed text counts as a string: anything else would not
      // survive being written back.
      if (s.find('\0') != std::string::npos || !text::isValid(s)) return std::nullopt;
      return s;
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      Data d;
      if (bytes)
        d.assign(reinterpret_cast<const uint8_t*>(bytes),
                 reinterpret_cast<const uint8_t*>(bytes) + length);
      return d;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Dictionary> readBinary(std::string_view bytes, const std::vector<std::string>& keys) {
  static constexpr std::string_view magic = "bplist00";
  if (bytes.size() < magic.size() || bytes.substr(0, magic.size()) != magic) return std::nullopt;
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  if (!raw) return std::nullopt;
  Node root(raw);
  if (plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;

  Dictionary result;
  for (const std::string& key : keys) {
    const plist_t value = plist_dict_get_item(raw, key.c_str());
    if (!value) continue;
    if (auto v = readValue(value)) result.emplace(key, std::move(*v));
  }
  return result;
}

std::optional<std::string> writeBinary(const Dictionary& dictionary) {
  Node root(plist_new_dict());
  if (!root) return std::nullopt;
  for (const auto& [key, value] : dictionary) {
    plist_t node = nullptr;
    if (const auto* i = std::get_if<int64_t>(&value)) {
      node = plist_new_uint(static_cast<uint64_t>(*i));
    } else if (const auto* d = std::get_if<double>(&value)) {
      node = plist_new_real(*d);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      node = plist_new_string(s->c_str());
    } else if (const auto* data = std::get_if<Data>(&value)) {
      node = plist_new_data(reinterpret_cast<const char*>(data->data()), data->size());
    }
    if (!node) return std::nullopt;
    plist_dict_set_item(root.get(), key.c_str(), node);
  }
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root.get(), &bytes, &length);
  if (!bytes) return std::nullopt;
  std::string out(bytes, length);
  plist_to_bin_free(bytes);
  return out;
}

}  // namespace tavrin::plist
