// Queries and edits of the song's track tree.
#include <algorithm>
#include <set>

#include "TavrinCore/song/Song.h"

namespace tavrin {

namespace {

using Nodes = std::vector<TrackNode>;

// The first node with the id, with the ids of the groups around it.
const TrackNode* find(const Nodes& nodes, const Uuid& id, std::vector<Uuid>& path) {
  for (const auto& node : nodes) {
    if (node.id() == id) return &node;
    if (const auto* g = node.asGroup()) {
      path.push_back(g->id);
      if (const TrackNode* found = find(g->children, id, path)) return found;
      path.pop_back();
    }
  }
  return nullptr;
}

const TrackGroup* findGroup(const Nodes& nodes, const Uuid& id) {
  for (const auto& node : nodes) {
    const auto* g = node.asGroup();
    if (!g) continue;
    if (g->id == id) return g;
    if (const TrackGroup* inner = findGroup(g->children, id)) return inner;
  }
  return nullptr;
}

Nodes* childrenOf(Nodes& root, const std::optional<Uuid>& parent) {
  if (!parent) return &root;
  Nodes* out = nullptr;
  Song::updateGroup(*parent, root, [&](TrackGroup& g) { out = &g.children; });
  return out;
}

const Nodes* childrenOf(const Nodes& root, const std::optional<Uuid>& parent) {
  if (!parent) return &root;
  const TrackGroup* g = findGroup(root, *parent);
  return g ? &g->children : nullptr;
}

std::optional<TrackNode> removeFrom(Nodes& nodes, const Uuid& id) {
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    if (it->id() == id) {
      TrackNode out = std::move(*it);
      nodes.erase(it);
      return out;
    }
    if (auto* g = it->asGroup()) {
      if (auto out = removeFrom(g->children, id)) return out;
    }
  }
  return std::nullopt;
}

// Levels of groups in a node: 0 for a track, 1 for a group of tracks.
int groupLevels(const TrackNode& node) {
  const auto* g = node.asGroup();
  if (!g) return 0;
  int deepest = 0;
  for (const auto& c : g->children) deepest = std::max(deepest, groupLevels(c));
  return 1 + deepest;
}

// A song file refuses a group with TrackGroup::kMaxDepth groups around it, so
// no edit may build one: the saved song would no longer open.
bool fitsDepth(const Nodes& nodes, size_t enclosingGroups) {
  int levels = 0;
  for (const auto& n : nodes) levels = std::max(levels, groupLevels(n));
  return enclosingGroups + static_cast<size_t>(levels) <= TrackGroup::kMaxDepth;
}

void collectGroups(const Nodes& nodes, std::vector<TrackGroup>& out) {
  for (const auto& node : nodes) {
    if (const auto* g = node.asGroup()) {
      out.push_back(*g);
      collectGroups(g->children, out);
    }
  }
}

void collectSlots(const Nodes& nodes, std::set<int64_t>& out) {
  for (const auto& node : nodes) {
    if (const auto* g = node.asGroup()) {
      if (g->keySlot) out.insert(*g->keySlot);
      collectSlots(g->children, out);
    } else if (const auto* t = node.asTrack(); t && t->keySlot) {
      out.insert(*t->keySlot);
    }
  }
}

void collectMembers(const Nodes& nodes, int64_t slot, Nodes& out) {
  for (const auto& node : nodes) {
    if (const auto* g = node.asGroup()) {
      if (g->keySlot == slot) out.push_back(node);
      collectMembers(g->children, slot, out);
    } else if (const auto* t = node.asTrack(); t && t->keySlot == slot) {
      out.push_back(node);
    }
  }
}

size_t clampedIndex(int64_t index, size_t count) {
  if (index < 0) return 0;
  return std::min(static_cast<size_t>(index), count);
}

}  // namespace

std::optional<TrackNode> Song::node(const Uuid& id) const {
  std::vector<Uuid> path;
  if (const TrackNode* n = find(tracks, id, path)) return *n;
  return std::nullopt;
}

std::optional<TrackGroup> Song::group(const Uuid& id) const {
  if (const TrackGroup* g = findGroup(tracks, id)) return *g;
  return std::nullopt;
}

std::vector<TrackGroup> Song::allGroups() const {
  std::vector<TrackGroup> out;
  collectGroups(tracks, out);
  return out;
}

std::optional<std::vector<Uuid>> Song::ancestorIDs(const Uuid& id) const {
  std::vector<Uuid> path;
  if (!find(tracks, id, path)) return std::nullopt;
  return path;
}

std::optional<std::vector<TrackGroup>> Song::ancestors(const Uuid& id) const {
  auto ids = ancestorIDs(id);
  if (!ids) return std::nullopt;
  std::vector<TrackGroup> out;
  out.reserve(ids->size());
  for (const auto& g : *ids) out.push_back(*findGroup(tracks, g));
  return out;
}

bool Song::isNode(const Uuid& id, const Uuid& insideGroup) const {
  const auto path = ancestorIDs(id);
  return path && std::find(path->begin(), path->end(), insideGroup) != path->end();
}

std::optional<NodeSlot> Song::slot(const NodePlacement& placement) const {
  using K = NodePlacement::Kind;
  switch (placement.kind) {
    case K::before:
    case K::after: {
      const auto path = ancestorIDs(placement.id);
      if (!path) return std::nullopt;
      std::optional<Uuid> parent;
      if (!path->empty()) parent = path->back();
      const Nodes* list = childrenOf(tracks, parent);
      const auto it = std::find_if(list->begin(), list->end(),
                                   [&](const TrackNode& n) { return n.id() == placement.id; });
      const auto index = static_cast<int64_t>(it - list->begin());
      return NodeSlot{parent, placement.kind == K::before ? index : index + 1};
    }
    case K::intoStart:
    case K::intoEnd: {
      const TrackGroup* g = findGroup(tracks, placement.id);
      if (!g) return std::nullopt;
      return NodeSlot{
          g->id, placement.kind == K::intoStart ? 0 : static_cast<int64_t>(g->children.size())};
    }
    case K::rootStart:
      return NodeSlot{std::nullopt, 0};
    case K::rootEnd:
      return NodeSlot{std::nullopt, static_cast<int64_t>(tracks.size())};
  }
  return std::nullopt;
}

bool Song::insertNodes(std::vector<TrackNode> nodes, const std::optional<Uuid>& parent,
                       int64_t index) {
  size_t enclosing = 0;
  if (parent) {
    const auto path = ancestorIDs(*parent);
    if (!path || !findGroup(tracks, *parent)) return false;
    enclosing = path->size() + 1;
  }
  if (!fitsDepth(nodes, enclosing)) return false;
  Nodes* list = childrenOf(tracks, parent);
  const size_t at = clampedIndex(index, list->size());
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(at),
               std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
  return true;
}

bool Song::insertNodes(std::vector<TrackNode> nodes, const NodePlacement& placement) {
  if (nodes.empty()) return false;
  const NodeSlot at =
      slot(placement).value_or(NodeSlot{std::nullopt, static_cast<int64_t>(tracks.size())});
  return insertNodes(std::move(nodes), at.parent, at.index);
}

std::optional<TrackNode> Song::removeNode(const Uuid& id) {
  return removeFrom(tracks, id);
}

bool Song::moveNodes(const std::vector<Uuid>& ids, const NodePlacement& placement) {
  // Known ids with their paths; then only those not inside another moving node.
  std::vector<std::pair<Uuid, std::vector<Uuid>>> known;
  for (const auto& id : ids)
    if (auto path = ancestorIDs(id)) known.emplace_back(id, std::move(*path));
  std::vector<Uuid> moving;
  for (const auto& entry : known) {
    const std::vector<Uuid>& path = entry.second;
    const bool insideAnother = std::any_of(known.begin(), known.end(), [&](const auto& other) {
      return std::find(path.begin(), path.end(), other.first) != path.end();
    });
    if (!insideAnother) moving.push_back(entry.first);
  }
  if (moving.empty()) return false;
  const auto target = slot(placement);
  if (!target) return false;
  const auto isMoving = [&](const Uuid& id) {
    return std::find(moving.begin(), moving.end(), id) != moving.end();
  };
  size_t enclosing = 0;
  if (target->parent) {
    // Never into itself or its own subtree.
    if (isMoving(*target->parent)) return false;
    const auto path = ancestorIDs(*target->parent);
    if (std::any_of(path->begin(), path->end(), isMoving)) return false;
    enclosing = path->size() + 1;
  }
  const Nodes* targetList = childrenOf(tracks, target->parent);
  int64_t shift = 0;
  const size_t before = clampedIndex(target->index, targetList->size());
  for (size_t i = 0; i < before; ++i)
    if (isMoving((*targetList)[i].id())) ++shift;

  Nodes copy = tracks;
  Nodes taken;
  for (const auto& id : moving)
    if (auto n = removeFrom(copy, id)) taken.push_back(std::move(*n));
  if (!fitsDepth(taken, enclosing)) return false;
  Nodes* list = childrenOf(copy, target->parent);
  const size_t at = clampedIndex(target->index - shift, list->size());
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(at),
               std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
  if (copy == tracks) return false;
  tracks = std::move(copy);
  return true;
}

std::optional<TrackGroup> Song::lockingGroup(const Uuid& id) const {
  const auto path = ancestorIDs(id);
  if (!path) return std::nullopt;
  for (const auto& g : *path) {
    const TrackGroup* group = findGroup(tracks, g);
    if (group->isLocked) return *group;
  }
  return std::nullopt;
}

bool Song::isTrackLocked(const Uuid& trackID) const {
  std::vector<Uuid> path;
  const TrackNode* n = find(tracks, trackID, path);
  // The first node with the id decides; a group's id is no track.
  if (!n || !n->asTrack()) return false;
  if (n->asTrack()->isLocked) return true;
  return std::any_of(path.begin(), path.end(),
                     [&](const Uuid& g) { return findGroup(tracks, g)->isLocked; });
}

OutputRouting Song::inheritedRouting(const Uuid& id) const {
  const auto path = ancestorIDs(id).value_or(std::vector<Uuid>{});
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const TrackGroup* g = findGroup(tracks, *it);
    if (g->output.channels()) return g->output;
  }
  return OutputRouting::deviceChannels(0, 2);
}

std::vector<int64_t> Song::keySlotsUsed() const {
  std::set<int64_t> slots;
  collectSlots(tracks, slots);
  return {slots.begin(), slots.end()};
}

std::vector<TrackNode> Song::keySlotMembers(int64_t keySlot) const {
  Nodes out;
  collectMembers(tracks, keySlot, out);
  return out;
}

bool Song::settleTrackRegions(const Uuid& trackID, std::vector<AudioRegion> settled) {
  bool changed = false;
  updateTrack(trackID, [&](Track& t) {
    if (settled == t.regions) return;
    const bool had = !t.regions.empty();
    t.regions = std::move(settled);
    if (!t.regions.empty())
      t.isCleared = false;
    else if (had)
      t.isCleared = true;
    changed = true;
  });
  return changed;
}

}  // namespace tavrin

size_t std::hash<tavrin::NodePlacement>::operator()(const tavrin::NodePlacement& p) const noexcept {
  return std::hash<tavrin::Uuid>()(p.id) * 31 + static_cast<size_t>(p.kind);
}
