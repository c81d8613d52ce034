#include "TavrinCore/plugins/PluginCatalog.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "TavrinCore/platform/Fnv1a64.h"
#include "TavrinCore/plugins/SampleDelay.h"

namespace tavrin {

namespace {

bool isStereoEffect(const lv2::PluginInfo& info) {
  return info.audioInputs == 2 && info.audioOutputs == 2 && !info.instrument;
}

// Four printable characters per code: letters and digits only, so that a
// code never ends in a space (which the four-character form pads with).
std::string codeText(uint64_t bits) {
  static constexpr char alphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out(4, 'a');
  for (size_t i = 0; i < 4; ++i) out[i] = alphabet[((bits >> (8 * i)) & 0xffu) % 62];
  return out;
}

// The system's own effects of a song, played by the packaged effect that
// does the same job. The sample delay has no packaged stereo stand-in: it is
// an effect of our own, compiled in, so it is there on every machine.
struct BuiltIn {
  const char* subtype;
  const char* uri;
  bool own;
};
constexpr BuiltIn builtIns[] = {
    {"dely", "http://drobilla.net/plugins/mda/Delay", false},
    {"lmtr", "http://gareus.org/oss/lv2/dpl#stereo", false},
    {"rvb2", "http://drobilla.net/plugins/mda/Ambience", false},
    {"sdly", SampleDelay::uri, true},
};

bool isBuiltIn(const PluginComponent& c) {
  return c.type == "aufx" && c.manufacturer == "appl";
}

// Our own effects join the host's list once, before anyone looks them up.
void addOwnEffects() {
  static std::once_flag once;
  std::call_once(once, [] { lv2::addBuiltIn(SampleDelay::plugin()); });
}

int compareFolded(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::string PluginCatalog::Entry::id() const {
  return component.manufacturer + "/" + component.subtype + "/" + component.type;
}

PluginComponent PluginCatalog::component(const lv2::PluginInfo& info) {
  // An effect of our own is listed under the component songs name it by.
  for (const auto& b : builtIns)
    if (b.own && info.uri == b.uri) return PluginComponent::apple(b.subtype, info.name);
  const uint64_t h = Fnv1a64().text(info.uri).value();
  return {info.eventInput ? "aumf" : "aufx", codeText(h), codeText(h >> 32), info.name,
          info.maintainer};
}

PluginCatalog PluginCatalog::installed() {
  PluginCatalog catalog;
  addOwnEffects();
  const auto all = lv2::plugins();
  // Effects first, then effects that also take events.
  for (const bool events : {false, true})
    for (const auto& info : all)
      if (isStereoEffect(info) && info.eventInput == events)
        catalog.entries.push_back({component(info), info.hasUI});
  return catalog;
}

std::vector<std::pair<std::string, std::vector<PluginCatalog::Entry>>> PluginCatalog::byVendor()
    const {
  std::vector<std::pair<std::string, std::vector<Entry>>> groups;
  for (const auto& e : entries) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const auto& g) { return g.first == e.component.vendor; });
    if (it == groups.end())
      groups.push_back({e.component.vendor, {e}});
    else
      it->second.push_back(e);
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return compareFolded(a.first, b.first) < 0;
  });
  for (auto& g : groups)
    std::stable_sort(g.second.begin(), g.second.end(), [](const Entry& a, const Entry& b) {
      return compareFolded(a.component.name, b.component.name) < 0;
    });
  return groups;
}

bool PluginCatalog::contains(const PluginComponent& component) const {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const Entry& e) { return e.component.sameUnit(component); });
}

std::optional<lv2::PluginInfo> PluginCatalog::find(const PluginComponent& c) {
  addOwnEffects();
  if (isBuiltIn(c)) {
    for (const auto& b : builtIns)
      if (c.subtype == b.subtype) return lv2::plugin(b.uri);
    return std::nullopt;
  }
  for (const auto& info : lv2::plugins())
    if (component(info).sameUnit(c)) return info;
  return std::nullopt;
}

double PluginCatalog::tailSeconds(const lv2::PluginInfo& info) {
  const auto& k = info.className;
  return k.find("Reverb") != std::string::npos || k.find("Delay") != std::string::npos ? 5.0 : 0.0;
}

}  // namespace tavrin
