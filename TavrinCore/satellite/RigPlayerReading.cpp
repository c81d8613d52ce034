#include "TavrinCore/satellite/RigPlayerReading.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace RigPlayerReading {
namespace {

const json::Value* field(const Player& p, const char* key) {
  auto it = p.fields.find(key);
  return it == p.fields.end() ? nullptr : &*it;
}

const json::Value* display(const Player& p, const char* key) {
  const json::Value* d = field(p, "display");
  if (!d || !d->is_object()) return nullptr;
  auto it = d->find(key);
  return it == d->end() ? nullptr : &*it;
}

}  // namespace

bool isScreen(const Player& p) {
  const json::Value* k = field(p, "kind");
  return k && k->is_string() && k->get<std::string>() == "screen";
}

std::optional<double> scale(const Player& p) {
  const json::Value* s = display(p, "scale");
  if (!s || !s->is_number()) return std::nullopt;
  return s->get<double>();
}

std::optional<std::string> look(const Player& p) {
  const json::Value* l = display(p, "look");
  if (!l || !l->is_object()) return std::nullopt;
  return l->dump();
}

int32_t lead(const Player& p) {
  if (!isScreen(p)) return 0;
  const json::Value* l = field(p, "displayLeadMs");
  if (!l || !l->is_number()) return 0;
  const double v = l->get<double>();
  return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -1e9, 1e9)) : 0;
}

std::optional<Uuid> songScoreLane(const Player& p, const std::optional<Uuid>& entry) {
  if (!entry) return std::nullopt;
  const json::Value* map = field(p, "songScoreLanes");
  if (!map || !map->is_object()) return std::nullopt;
  auto it = map->find(entry->string());
  if (it == map->end() || !it->is_string()) return std::nullopt;
  return Uuid::parse(it->get<std::string>());
}

}  // namespace RigPlayerReading
}  // namespace tavrin
