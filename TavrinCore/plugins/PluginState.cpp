#include "TavrinCore/plugins/PluginState.h"

#include <cmath>
#include <limits>

#include "TavrinCore/platform/PropertyList.h"

namespace tavrin {

std::optional<PluginState> PluginState::read(std::string_view bytes) {
  const auto root = plist::readBinary(bytes, maxBytes, 4);
  if (!root || !root->dictionary()) return std::nullopt;
  const plist::Dictionary& top = *root->dictionary();
  PluginState state;
  if (auto it = top.find("controls"); it != top.end()) {
    const auto* controls = it->second.dictionary();
    if (!controls) return std::nullopt;
    for (const auto& [symbol, value] : *controls) {
      const double* v = value.real();
      if (!v || !std::isfinite(*v) || std::fabs(*v) > std::numeric_limits<float>::max())
        return std::nullopt;
      state.controls[symbol] = static_cast<float>(*v);
    }
  }
  if (auto it = top.find("values"); it != top.end()) {
    const auto* values = it->second.array();
    if (!values) return std::nullopt;
    for (const auto& item : *values) {
      const auto* d = item.dictionary();
      if (!d || d->size() != 4) return std::nullopt;
      const auto key = d->find("key");
      const auto type = d->find("type");
      const auto flags = d->find("flags");
      const auto value = d->find("value");
      if (key == d->end() || type == d->end() || flags == d->end() || value == d->end())
        return std::nullopt;
      if (!key->second.string() || !type->second.string() || !flags->second.integer() ||
          !value->second.data() || *flags->second.integer() > 0xffffffffu)
        return std::nullopt;
      state.values.push_back({*key->second.string(), *type->second.string(),
                              static_cast<uint32_t>(*flags->second.integer()),
                              value->second.data()->bytes});
    }
  }
  return state;
}

std::string PluginState::write() const {
  plist::Dictionary controlsNode;
  for (const auto& [symbol, value] : controls) controlsNode[symbol] = plist::Value{double{value}};
  plist::Array valuesNode;
  for (const auto& v : values) {
    plist::Dictionary d;
    d["key"] = plist::Value{v.key};
    d["type"] = plist::Value{v.type};
    d["flags"] = plist::Value{uint64_t{v.flags}};
    d["value"] = plist::Value{plist::Data{v.value}};
    valuesNode.push_back(plist::Value{std::move(d)});
  }
  plist::Dictionary top;
  top["controls"] = plist::Value{std::move(controlsNode)};
  top["values"] = plist::Value{std::move(valuesNode)};
  return plist::writeBinary(plist::Value{std::move(top)});
}

}  // namespace tavrin
