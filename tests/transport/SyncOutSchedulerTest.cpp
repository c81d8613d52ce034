#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/transport/SyncOutScheduler.h"

namespace tavrin {
namespace {

using Clock = SyncOutScheduler::Clock;
using Buffer = SyncEventBuffer<512>;
constexpr double kRate = 48000;
const TimecodeDomain kHour = TimecodeDomain::defaultDomain();  // 30 fps from 01:00:00:00

Clock playing(double seconds, int64_t anchor, uint64_t generation, const TempoMap& map,
              TimecodeDomain domain = kHour) {
  return {kRate, true, seconds, anchor, &map, domain, generation};
}

Clock stopped(double seconds, int64_t anchor, uint64_t generation, const TempoMap& map) {
  return {kRate, false, seconds, anchor, &map, kHour, generation};
}

// "0:FA" …: each event as its sample and its bytes.
std::vector<std::string> spelled(const Buffer& buffer) {
  std::vector<std::string> out;
  for (size_t i = 0; i < buffer.count; ++i) {
    const auto& e = buffer.events[i];
    std::string text = fmt::format("{}:", e.sampleTime);
    for (int32_t b = 0; b < e.count; ++b)
      text += fmt::format("{}{:02X}", b ? " " : "", e.bytes[static_cast<size_t>(b)]);
    out.push_back(text);
  }
  return out;
}

// Renders one span inside the realtime guard.
std::vector<std::string> render(SyncOutScheduler& s, int64_t from, int64_t to) {
  Buffer buffer;
  {
    RealtimeScope scope;
    s.render(from, to, buffer);
  }
  return spelled(buffer);
}

const SyncOutSettings kBoth{true, 0.0, true, 0.0};

TEST(SyncOutScheduler, PlayFromTheTop) {
  const TempoMap& map = TempoMap::defaultMap();  // 120 BPM: a clock every 1,000 samples
  SyncOutScheduler s(playing(0, 0, 1, map), kBoth);
  EXPECT_EQ(render(s, 0, 2001),
            (std::vector<std::string>{"0:F0 7F 7F 01 01 61 00 00 00 F7", "0:FA", "0:F1 00", "0:F8",
                                      "400:F1 10", "800:F1 20", "1000:F8", "1200:F1 30",
                                      "1600:F1 40", "2000:F1 50", "2000:F8"}));
  EXPECT_EQ(render(s, 2001, 3300),
            (std::vector<std::string>{"2400:F1 61", "2800:F1 76", "3000:F8", "3200:F1 02"}));
  const auto& st = s.status();
  EXPECT_EQ(st.fullFramesSent, 1);
  EXPECT_EQ(st.quarterFramesSent, 9);
  EXPECT_EQ(st.clocksSent, 4);
  EXPECT_EQ(st.lastSongPositionBeats, 0);
  EXPECT_EQ(st.lastMTC(), (Timecode{1, 0, 0, 2, TimecodeRate::fps30}));
  EXPECT_TRUE(st.clockRunning && st.mtcRunning);
}

TEST(SyncOutScheduler, Locates) {
  const TempoMap& map = TempoMap::defaultMap();
  SyncOutScheduler s(playing(0, 0, 1, map), kBoth);
  render(s, 0, 48000);
  // Bar 5 of 4/4 at 120 BPM is 8 s: a new timeline from sample 96,000.
  s.update(playing(8.0, 96000, 2, map));
  auto events = render(s, 96000, 96500);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6),
            (std::vector<std::string>{"96000:F0 7F 7F 01 01 61 00 08 00 F7", "96000:FC",
                                      "96000:F2 40 00", "96000:FB", "96000:F1 00", "96000:F8"}));
  EXPECT_EQ(s.status().lastSongPositionBeats, 64);

  // Ten ticks later: the same sixteenth, the first clock on tick 15,400.
  const double at15370 = map.seconds(int64_t{15370});
  s.update(playing(at15370, 200000, 3, map));
  events = render(s, 200000, 201100);
  EXPECT_EQ(events[2], "200000:F2 40 00");
  const int64_t firstClock = 200000 + std::llround((map.seconds(int64_t{15400}) - at15370) * kRate);
  EXPECT_NE(std::find(events.begin(), events.end(), fmt::format("{}:F8", firstClock)),
            events.end());
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [&](const std::string& e) { return e.ends_with(":F8"); }),
            1);

  // 0.6 of a frame after the origin frame: quarter frames restart at piece 0
  // of the origin frame + 2.
  SyncOutScheduler mtc(playing(0.02, 0, 1, map), {true, 0.0, false, 0.0});
  events = render(mtc, 0, 3000);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "0:F0 7F 7F 01 01 61 00 00 00 F7");
  EXPECT_EQ(events[1], fmt::format("{}:F1 02", std::llround((2.0 / 30 - 0.02) * kRate)));
  EXPECT_EQ(mtc.status().lastMTCFrameCount, 108002);
}

TEST(SyncOutScheduler, StoppedClocksAndSettings) {
  const TempoMap& map = TempoMap::defaultMap();
  SyncOutScheduler s(stopped(4.0, 0, 1, map), kBoth);
  EXPECT_EQ(render(s, 0, 512),
            (std::vector<std::string>{"0:F0 7F 7F 01 01 61 00 04 00 F7", "0:FC"}));
  EXPECT_TRUE(render(s, 512, 1024).empty());
  s.update(stopped(5.0, 2000, 2, map));
  EXPECT_EQ(render(s, 1024, 2048),
            (std::vector<std::string>{"2000:F0 7F 7F 01 01 61 00 05 00 F7", "2000:FC"}));

  // 29.97 non-drop goes out with rate code 3.
  SyncOutScheduler ndf(stopped(0, 0, 1, map), {true, 0.0, false, 0.0});
  ndf.update(Clock{kRate, false, 0, 0, &map, {TimecodeRate::fps2997NDF, 0}, 1});
  EXPECT_EQ(render(ndf, 0, 10), (std::vector<std::string>{"0:F0 7F 7F 01 01 60 00 00 00 F7"}));

  // Offsets: MTC 0.1 s ahead carries three frames more and comes earlier.
  SyncOutScheduler ahead(playing(1.0, 48000, 1, map), {true, 0.1, false, 0.0});
  const auto events = render(ahead, 48000, 50000);
  EXPECT_EQ(events[0], "48000:F0 7F 7F 01 01 61 00 01 03 F7");
  // Frame 108,034 is even: its piece 0 was due at 1.1333 s − 0.1 s.
  EXPECT_EQ(events[1], fmt::format("{}:F1 04", std::llround((34.0 / 30 - 0.1) * kRate)));
  // Changing the offset while playing: a new full frame at the next block.
  ahead.update(SyncOutSettings{true, 0.0, false, 0.0});
  EXPECT_EQ(render(ahead, 50000, 50100)[0], "50000:F0 7F 7F 01 01 61 00 01 01 F7");

  // The clock turned off while running sends one stop; turned on again it
  // continues from the song position.
  SyncOutScheduler clock(playing(0, 0, 1, map), {false, 0.0, true, 0.0});
  render(clock, 0, 48000);
  clock.update(SyncOutSettings{false, 0.0, false, 0.0});
  EXPECT_EQ(render(clock, 48000, 49000), (std::vector<std::string>{"48000:FC"}));
  EXPECT_TRUE(render(clock, 49000, 50000).empty());
  clock.update(SyncOutSettings{false, 0.0, true, 0.0});
  EXPECT_EQ(render(clock, 96000, 96001),
            (std::vector<std::string>{"96000:F2 10 00", "96000:FB", "96000:F8"}));

  // A clock of the same generation changes nothing audible.
  SyncOutScheduler same(playing(0, 0, 1, map), kBoth);
  render(same, 0, 1000);
  same.update(playing(0, 0, 1, map));
  EXPECT_EQ(render(same, 1000, 1500), (std::vector<std::string>{"1000:F8", "1200:F1 30"}));
}

TEST(SyncOutScheduler, FollowsATempoRamp) {
  const TempoMap ramp({{0, 100.0, 140.0, 3840}, {3840, 140.0, std::nullopt, std::nullopt}},
                      {{0, Meter::common()}});
  SyncOutScheduler s(playing(0, 0, 1, ramp), {false, 0.0, true, 0.0});
  Buffer buffer;
  s.render(0, static_cast<int64_t>(ramp.seconds(int64_t{3840}) * kRate) + 1, buffer);
  ASSERT_EQ(buffer.count, 1u + 97u);  // start, then clocks 0 … 96
  for (size_t n = 0; n < 97; ++n) {
    EXPECT_EQ(buffer.events[n + 1].sampleTime,
              std::llround(ramp.seconds(static_cast<int64_t>(40 * n)) * kRate))
        << n;
  }
}

TEST(SyncOutScheduler, PendingClockInsideABlock) {
  const TempoMap& map = TempoMap::defaultMap();
  SyncOutScheduler s(playing(0, 0, 1, map), kBoth);
  render(s, 0, 1000);
  s.update(playing(10.0, 1500, 2, map));
  const auto events = render(s, 1000, 2000);
  EXPECT_EQ(events, (std::vector<std::string>{
                        "1000:F8", "1200:F1 30", "1500:F0 7F 7F 01 01 61 00 0A 00 F7", "1500:FC",
                        "1500:F2 50 00", "1500:FB", "1500:F1 00", "1500:F8", "1900:F1 10"}));
  // An anchor already passed is applied at the start and counted.
  s.update(playing(20.0, 2500, 3, map));
  render(s, 3000, 3100);
  EXPECT_EQ(s.status().lateLocates, 1);
  s.resetStatistics();
  EXPECT_EQ(s.status().lateLocates, 0);
}

TEST(SyncOutScheduler, AFullBufferDefersAndRetriesTheStop) {
  const TempoMap& map = TempoMap::defaultMap();
  SyncOutScheduler s(playing(0, 0, 1, map), kBoth);
  SyncEventBuffer<3> small;
  s.render(0, 2000, small);
  EXPECT_EQ(small.count, 3u);  // full frame, start, first quarter frame
  small.clear();
  s.render(2000, 2001, small);
  // The deferred events come with the times they were due at.
  EXPECT_EQ(small.events[0].sampleTime, 0);
  EXPECT_EQ(small.events[0].kind, SyncEvent::Kind::clock);
  EXPECT_EQ(s.status().quarterFramesSent + s.status().clocksSent, 4);

  // A locate into a full buffer loses its messages; the stop is sent at the
  // next render.
  SyncEventBuffer<1> one;
  s.update(playing(4.0, 5000, 2, map));
  s.render(5000, 5001, one);
  EXPECT_EQ(one.events[0].kind, SyncEvent::Kind::mtcFullFrame);
  EXPECT_GE(s.status().locateEventsLost, 2);
  one.clear();
  s.render(5001, 5002, one);
  EXPECT_EQ(one.events[0].kind, SyncEvent::Kind::clockStop);
  EXPECT_EQ(one.events[0].sampleTime, 5001);
  EXPECT_EQ(s.status().fullFramesSent, 2);
}

}  // namespace
}  // namespace tavrin
