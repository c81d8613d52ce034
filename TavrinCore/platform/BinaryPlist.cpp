#include "TavrinCore/platform/BinaryPlist.h"

#include <plist/plist.h>

#include <cstdlib>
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
      char* chars = nullptr;
      plist_get_string_val(node, &chars);
      if (!chars) return std::nullopt;
      std::string s(chars);
      std::free(chars);
      // Only well-formed text counts as a string: anything else would not
      // survive being written back.
      if (!text::isValid(s)) return std::nullopt;
      return s;
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      Data d;
      if (bytes) {
        d.assign(reinterpret_cast<const uint8_t*>(bytes),
                 reinterpret_cast<const uint8_t*>(bytes) + length);
        std::free(bytes);
      }
      return d;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Dictionary> readBinary(std::string_view bytes) {
  static constexpr std::string_view magic = "bplist00";
  if (bytes.size() < magic.size() || bytes.substr(0, magic.size()) != magic) return std::nullopt;
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  if (!raw) return std::nullopt;
  Node root(raw);
  if (plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;

  Dictionary result;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(raw, &it);
  if (!it) return result;
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(raw, it, &key, &value);
    if (!value) {
      std::free(key);
      break;
    }
    if (key) {
      if (auto v = readValue(value)) result.emplace(key, std::move(*v));
      std::free(key);
    }
  }
  std::free(it);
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
