#include "TavrinCore/platform/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>

namespace tavrin::plist {

namespace {

struct Owned {
  plist_t node = nullptr;
  ~Owned() {
    if (node) plist_free(node);
  }
};

std::optional<Value> convert(plist_t node, int depth) {
  if (!node || depth < 0) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t v = 0;
      plist_get_bool_val(node, &v);
      return Value{v != 0};
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return Value{v};
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return Value{v};
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      if (!s) return std::nullopt;
      Value v{std::string(s)};
      std::free(s);
      return v;
    }
    case PLIST_DATA: {
      char* d = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &d, &length);
      Value v{Data{d ? std::string(d, length) : std::string()}};
      std::free(d);
      return v;
    }
    case PLIST_ARRAY: {
      Array out;
      const uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) {
        auto item = convert(plist_array_get_item(node, i), depth - 1);
        if (!item) return std::nullopt;
        out.push_back(std::move(*item));
      }
      return Value{std::move(out)};
    }
    case PLIST_DICT: {
      Dictionary out;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) return std::nullopt;
      std::optional<Value> result;
      bool ok = true;
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        auto value = key ? convert(item, depth - 1) : std::nullopt;
        if (!value) {
          std::free(key);
          ok = false;
          break;
        }
        out.insert_or_assign(std::string(key), std::move(*value));
        std::free(key);
      }
      std::free(it);
      if (!ok) return std::nullopt;
      return Value{std::move(out)};
    }
    default:
      return std::nullopt;
  }
}

plist_t build(const Value& v) {
  return std::visit(
      [](const auto& x) -> plist_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          return plist_new_bool(x ? 1 : 0);
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          return plist_new_uint(x);
        } else if constexpr (std::is_same_v<T, double>) {
          return plist_new_real(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return plist_new_string(x.c_str());
        } else if constexpr (std::is_same_v<T, Data>) {
          return plist_new_data(x.bytes.data(), x.bytes.size());
        } else if constexpr (std::is_same_v<T, Array>) {
          plist_t a = plist_new_array();
          for (const auto& item : x) plist_array_append_item(a, build(item));
          return a;
        } else {
          plist_t d = plist_new_dict();
          for (const auto& [key, item] : x) plist_dict_set_item(d, key.c_str(), build(item));
          return d;
        }
      },
      v.value);
}

}  // namespace

std::optional<Value> readBinary(std::string_view bytes, size_t maxBytes, int maxDepth) {
  if (bytes.size() > maxBytes || bytes.size() < 8 || bytes.size() > UINT32_MAX) return std::nullopt;
  if (bytes.substr(0, 8) != "bplist00") return std::nullopt;
  Owned root;
  plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root.node);
  if (!root.node) return std::nullopt;
  return convert(root.node, maxDepth);
}

std::string writeBinary(const Value& value) {
  Owned root;
  root.node = build(value);
  char* out = nullptr;
  uint32_t length = 0;
  plist_to_bin(root.node, &out, &length);
  if (!out) return {};
  std::string bytes(out, length);
  plist_to_bin_free(out);
  return bytes;
}

}  // namespace tavrin::plist
