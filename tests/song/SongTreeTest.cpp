#include <gtest/gtest.h>

#include <random>
#include <set>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {
namespace {

using P = NodePlacement;

Uuid idOf(int n) {
  Uuid u;
  u.bytes[15] = static_cast<uint8_t>(n);
  u.bytes[14] = static_cast<uint8_t>(n >> 8);
  u.bytes[0] = 0xAA;
  return u;
}

TrackNode track(int n, std::optional<int64_t> keySlot = std::nullopt) {
  Track t = Track::make(idOf(n), "T" + std::to_string(n), AudioFileRef::noFile());
  t.keySlot = keySlot;
  return TrackNode::track(std::move(t));
}

TrackNode group(int n, std::vector<TrackNode> children, bool locked = false,
                OutputRouting output = OutputRouting::inherit(),
                std::optional<int64_t> keySlot = std::nullopt) {
  return TrackNode::group(TrackGroup::make(idOf(n), "G" + std::to_string(n), false, false, 0,
                                           output, std::move(children), std::nullopt, locked,
                                           keySlot));
}

Song songOf(std::vector<TrackNode> nodes) {
  return Song::make(idOf(999), "Tree", TempoMap(), TimecodeDomain::defaultDomain(),
                    std::move(nodes));
}

// "1 2 [3: 4 5] 6" for a readable comparison of shapes.
std::string shape(const std::vector<TrackNode>& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    if (!out.empty()) out += " ";
    const int id = n.id().bytes[15] | (n.id().bytes[14] << 8);
    if (const auto* g = n.asGroup())
      out += "[" + std::to_string(id) + ":" + (g->children.empty() ? "" : " ") +
             shape(g->children) + "]";
    else
      out += std::to_string(id);
  }
  return out;
}

TEST(SongTree, MovesFollowTheGivenOrderAndRefuseIntoThemselves) {
  struct Case {
    const char* name;
    std::vector<int> ids;
    P placement;
    bool changed;
    const char* result;
  };
  // 1 2 3 4 [10: 11 [12: 13]] 5
  const Case cases[] = {
      {"after a later node", {1}, P::after(idOf(3)), true, "2 3 1 4 [10: 11 [12: 13]] 5"},
      {"given order, not tree order",
       {3, 1},
       P::before(idOf(2)),
       true,
       "3 1 2 4 [10: 11 [12: 13]] 5"},
      {"before itself", {2}, P::before(idOf(2)), false, nullptr},
      {"after its predecessor", {2}, P::after(idOf(1)), false, nullptr},
      {"a group with a node inside it",
       {10, 13},
       P::rootStart(),
       true,
       "[10: 11 [12: 13]] 1 2 3 4 5"},
      {"into its own end", {10}, P::intoEnd(idOf(10)), false, nullptr},
      {"into a group inside it", {10}, P::intoStart(idOf(12)), false, nullptr},
      {"before a node inside it", {10}, P::before(idOf(13)), false, nullptr},
      {"ids of no node", {77, 78}, P::rootStart(), false, nullptr},
      {"nothing", {}, P::rootStart(), false, nullptr},
      {"into a nested group", {1, 5}, P::intoStart(idOf(12)), true, "2 3 4 [10: 11 [12: 1 5 13]]"},
      {"out of a group", {13}, P::rootEnd(), true, "1 2 3 4 [10: 11 [12:]] 5 13"},
      {"repeats move once", {2, 2, 4}, P::rootEnd(), true, "1 3 [10: 11 [12: 13]] 5 2 4"},
      {"a placement that does not resolve", {1}, P::before(idOf(77)), false, nullptr},
      {"into a track", {1}, P::intoEnd(idOf(3)), false, nullptr},
  };
  const Song base = songOf({track(1), track(2), track(3), track(4),
                            group(10, {track(11), group(12, {track(13)})}), track(5)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Song song = base;
    std::vector<Uuid> ids;
    for (int i : c.ids) ids.push_back(idOf(i));
    EXPECT_EQ(song.moveNodes(ids, c.placement), c.changed);
    EXPECT_EQ(shape(song.tracks), c.changed ? std::string(c.result) : shape(base.tracks));
    if (!c.changed) {
      EXPECT_EQ(song, base);
    }
  }
  Song abcd = songOf({track(1), track(2), track(3), track(4)});
  ASSERT_EQ(abcd.slot(P::after(idOf(3))), (NodeSlot{std::nullopt, 3}));
  EXPECT_TRUE(abcd.moveNodes({idOf(1)}, P::after(idOf(3))));
  EXPECT_EQ(shape(abcd.tracks), "2 3 1 4");
}

TEST(SongTree, QueriesSlotsAndInserts) {
  Song song = songOf({track(1), group(10, {track(11), group(12, {track(13)})}), track(2)});
  EXPECT_EQ(song.node(idOf(13))->name(), "T13");
  EXPECT_EQ(song.node(idOf(77)), std::nullopt);
  EXPECT_EQ(song.group(idOf(12))->name, "G12");
  EXPECT_EQ(song.group(idOf(13)), std::nullopt);
  ASSERT_EQ(song.allGroups().size(), 2u);
  EXPECT_EQ(song.allGroups()[1].id, idOf(12));
  EXPECT_EQ(song.ancestorIDs(idOf(13)), (std::vector<Uuid>{idOf(10), idOf(12)}));
  EXPECT_EQ(song.ancestors(idOf(1)), std::vector<TrackGroup>{});
  EXPECT_EQ(song.ancestors(idOf(77)), std::nullopt);
  EXPECT_TRUE(song.isNode(idOf(13), idOf(10)));
  EXPECT_FALSE(song.isNode(idOf(10), idOf(10)));
  EXPECT_FALSE(song.isNode(idOf(77), idOf(10)));

  EXPECT_EQ(song.slot(P::intoEnd(idOf(1))), std::nullopt);
  EXPECT_EQ(song.slot(P::before(idOf(77))), std::nullopt);
  EXPECT_EQ(song.slot(P::intoEnd(idOf(10))), (NodeSlot{idOf(10), 2}));
  EXPECT_EQ(song.slot(P::after(idOf(13))), (NodeSlot{idOf(12), 1}));
  EXPECT_EQ(songOf({}).slot(P::rootEnd()), (NodeSlot{std::nullopt, 0}));

  Song s = song;
  EXPECT_TRUE(s.insertNodes({track(3), track(4)}, std::nullopt, -5));
  EXPECT_TRUE(s.insertNodes({track(5)}, idOf(12), 99));
  EXPECT_FALSE(s.insertNodes({track(6)}, idOf(77), 0));
  EXPECT_TRUE(s.insertNodes({track(7)}, P::before(idOf(77))));
  EXPECT_TRUE(s.insertNodes({track(8)}, P::after(idOf(11))));
  EXPECT_FALSE(s.insertNodes({}, P::rootStart()));
  EXPECT_EQ(shape(s.tracks), "3 4 1 [10: 11 8 [12: 13 5]] 2 7");

  EXPECT_EQ(shape({*s.removeNode(idOf(10))}), "[10: 11 8 [12: 13 5]]");
  EXPECT_EQ(s.removeNode(idOf(10)), std::nullopt);
  EXPECT_EQ(shape(s.tracks), "3 4 1 2 7");
}

TEST(SongTree, LocksRoutingKeySlotsAndWalks) {
  Song song =
      songOf({track(1, 3),
              group(10, {group(11, {track(12), track(13, 3)}, true, OutputRouting::inherit(), 3)},
                    true, OutputRouting::deviceChannels(4, 2))});
  EXPECT_EQ(song.lockingGroup(idOf(12))->id, idOf(10));
  EXPECT_EQ(song.lockingGroup(idOf(1)), std::nullopt);
  EXPECT_TRUE(song.isTrackLocked(idOf(12)));
  EXPECT_FALSE(song.isTrackLocked(idOf(11)));  // a group's id
  EXPECT_FALSE(song.isTrackLocked(idOf(1)));
  EXPECT_EQ(song.inheritedRouting(idOf(12)), OutputRouting::deviceChannels(4, 2));
  EXPECT_EQ(song.inheritedRouting(idOf(1)), OutputRouting::deviceChannels(0, 2));
  EXPECT_EQ(song.inheritedRouting(idOf(77)), OutputRouting::deviceChannels(0, 2));
  EXPECT_EQ(song.keySlotsUsed(), (std::vector<int64_t>{3}));
  const auto members = song.keySlotMembers(3);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].id(), idOf(1));
  EXPECT_EQ(members[1].id(), idOf(11));
  EXPECT_EQ(members[2].id(), idOf(13));

  const Song before = song;
  EXPECT_FALSE(song.updateTrack(idOf(11), [](Track& t) { t.isMuted = true; }));
  EXPECT_FALSE(song.updateGroup(idOf(12), [](TrackGroup& g) { g.isMuted = true; }));
  EXPECT_EQ(song, before);
  EXPECT_TRUE(song.updateTrack(idOf(13), [](Track& t) { t.name = "Keys"; }));
  EXPECT_EQ(song.track(idOf(13))->name, "Keys");
  EXPECT_TRUE(song.updateGroup(idOf(11), [](TrackGroup& g) { g.children.push_back(track(14)); }));
  EXPECT_EQ(song.ancestorIDs(idOf(14)), (std::vector<Uuid>{idOf(10), idOf(11)}));

  // Settling regions: the cleared flag follows the new list.
  AudioRegion r;
  r.startSeconds = 0;
  r.endSeconds = 2;
  song.updateTrack(idOf(1), [&](Track& t) { t.regions = {r}; });
  EXPECT_FALSE(song.settleTrackRegions(idOf(1), {r}));
  EXPECT_TRUE(song.settleTrackRegions(idOf(1), {}));
  EXPECT_TRUE(song.track(idOf(1))->isCleared);
  EXPECT_FALSE(song.settleTrackRegions(idOf(1), {}));
  EXPECT_TRUE(song.settleTrackRegions(idOf(1), {r}));
  EXPECT_FALSE(song.track(idOf(1))->isCleared);
}

// Groups nested one inside the other, `levels` deep, around one track.
TrackNode chain(int firstID, int levels) {
  TrackNode inner = track(firstID + levels);
  for (int i = levels - 1; i >= 0; --i) inner = group(firstID + i, {inner});
  return inner;
}

TEST(SongTree, NeverNestsDeeperThanASongFileMayHold) {
  const int max = TrackGroup::kMaxDepth;
  Song song = songOf({chain(100, max), chain(1000, 1)});
  // The deepest readable tree reads back.
  ASSERT_NO_THROW(SongFile::song(SongFile::data(song)));
  const Song before = song;
  // One more group level anywhere inside is refused, by insert and by move.
  EXPECT_FALSE(song.insertNodes({group(5000, {})}, idOf(100 + max - 1), 0));
  EXPECT_FALSE(song.insertNodes({chain(3000, max + 1)}, std::nullopt, 0));
  EXPECT_FALSE(song.moveNodes({idOf(1000)}, P::intoEnd(idOf(100 + max - 1))));
  EXPECT_FALSE(song.moveNodes({idOf(1000)}, P::after(idOf(100 + max))));
  EXPECT_EQ(SongFile::data(song), SongFile::data(before));
  // A track still fits at the bottom, and a group one level higher.
  EXPECT_TRUE(song.insertNodes({track(5001)}, idOf(100 + max - 1), 0));
  EXPECT_TRUE(song.moveNodes({idOf(1000)}, P::intoEnd(idOf(100 + max - 2))));
  EXPECT_NO_THROW(SongFile::song(SongFile::data(song)));
}

// Random trees under random moves and inserts: every id stays exactly once,
// no node lies inside itself, and a refused move leaves the file unchanged.
TEST(SongTree, RandomEditsKeepTheTreeWhole) {
  std::mt19937 rng(20261218);
  int nextID = 1;
  std::function<TrackNode(int)> randomNode = [&](int depth) -> TrackNode {
    const int id = nextID++;
    if (depth >= 8 || rng() % 3 == 0) return track(id);
    std::vector<TrackNode> children;
    const int count = static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) children.push_back(randomNode(depth + 1));
    return group(id, std::move(children));
  };
  auto allIDs = [](const Song& s) {
    std::vector<Uuid> out;
    std::function<void(const std::vector<TrackNode>&)> walk = [&](const auto& nodes) {
      for (const auto& n : nodes) {
        out.push_back(n.id());
        if (const auto* g = n.asGroup()) walk(g->children);
      }
    };
    walk(s.tracks);
    return out;
  };
  for (int round = 0; round < 25; ++round) {
    nextID = 1;
    std::vector<TrackNode> roots;
    for (int i = 0; i < 5; ++i) roots.push_back(randomNode(0));
    Song song = songOf(std::move(roots));
    for (int step = 0; step < 60; ++step) {
      const auto ids = allIDs(song);
      auto pick = [&]() { return ids.empty() ? idOf(9999) : ids[rng() % ids.size()]; };
      P placement;
      switch (rng() % 6) {
        case 0:
          placement = P::before(pick());
          break;
        case 1:
          placement = P::after(pick());
          break;
        case 2:
          placement = P::intoStart(pick());
          break;
        case 3:
          placement = P::intoEnd(pick());
          break;
        case 4:
          placement = P::rootStart();
          break;
        default:
          placement = P::rootEnd();
          break;
      }
      if (rng() % 4 == 0) {
        song.insertNodes({rng() % 2 ? track(nextID) : group(nextID, {track(nextID + 1)})},
                         placement);
        nextID += 2;
      } else {
        std::vector<Uuid> moving;
        const int count = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < count; ++i) moving.push_back(pick());
        const std::string before = SongFile::data(song);
        if (!song.moveNodes(moving, placement)) {
          ASSERT_EQ(SongFile::data(song), before);
        }
      }
      const auto after = allIDs(song);
      ASSERT_EQ(std::set<Uuid>(after.begin(), after.end()).size(), after.size());
      for (const auto& id : after) {
        const auto path = song.ancestorIDs(id);
        ASSERT_TRUE(path);
        ASSERT_EQ(std::find(path->begin(), path->end(), id), path->end());
      }
    }
  }
}

}  // namespace
}  // namespace tavrin
