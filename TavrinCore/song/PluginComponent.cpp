#include "TavrinCore/song/PluginComponent.h"

#include "TavrinCore/song/Texts.h"

namespace tavrin {

uint32_t PluginComponent::code(std::string_view text) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    const auto byte = i < text.size() ? static_cast<unsigned char>(text[i]) : uint8_t{0x20};
    value = (value << 8) | byte;
  }
  return value;
}

std::string PluginComponent::string(uint32_t code) {
  std::string out(4, '?');
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned>((code >> (24 - 8 * i)) & 0xffu);
    if (byte >= 32 && byte <= 126) out[static_cast<size_t>(i)] = static_cast<char>(byte);
  }
  return out;
}

std::string PluginComponent::displayName() const {
  return vendor.empty() ? name : vendor + " " + name;
}

PluginComponent PluginComponent::apple(std::string subtype, std::string name) {
  return {"aufx", std::move(subtype), "appl", std::move(name), texts::song::kBuiltInVendor};
}

const PluginComponent& PluginComponent::delay() {
  static const PluginComponent c = apple("dely", "AUDelay");
  return c;
}
const PluginComponent& PluginComponent::peakLimiter() {
  static const PluginComponent c = apple("lmtr", "AUPeakLimiter");
  return c;
}
const PluginComponent& PluginComponent::reverb2() {
  static const PluginComponent c = apple("rvb2", "AUReverb2");
  return c;
}
const PluginComponent& PluginComponent::sampleDelay() {
  static const PluginComponent c = apple("sdly", "AUSampleDelay");
  return c;
}

PluginComponent PluginComponent::decode(const json::Reader& reader) {
  reader.expectObject();
  return {reader.string("type"), reader.string("subtype"), reader.string("manufacturer"),
          reader.string("name"), reader.string("vendor")};
}

json::Value PluginComponent::encode() const {
  json::Value v = json::Value::object();
  v["type"] = type;
  v["subtype"] = subtype;
  v["manufacturer"] = manufacturer;
  v["name"] = name;
  v["vendor"] = vendor;
  return v;
}

}  // namespace tavrin
