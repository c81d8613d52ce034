#include "TavrinCore/mapping/MIDIMappingRouter.h"

#include <gtest/gtest.h>

namespace tavrin {

namespace {

using EK = MIDIControlEvent::Kind;
using M = MIDITrigger::Message;
using F = MIDITrigger::Fire;

MIDIControlEvent cc(int number, int value, int channel = 1, int32_t source = 7) {
  return {EK::controlChange, channel, number, value, source, "Pedal", 0};
}
MIDIControlEvent noteOn(int number, int velocity) {
  return {EK::noteOn, 1, number, velocity, 7, "Pads", 0};
}
MIDIControlEvent program(int number) {
  return {EK::programChange, 1, number, 0, 7, "Pads", 0};
}

struct Rig {
  ManualHostClock clock{1'000'000'000};
  MainQueue queue{clock};
  CommandDispatcher dispatcher{CommandTable::all()};
  CommandState state;
  std::vector<std::string> ran;
  std::unique_ptr<MIDIMappingRouter> router;

  explicit Rig(MappingLayer mac = {}) {
    state.hasSong = true;
    dispatcher.state = [this] { return std::make_shared<const CommandState>(state); };
    dispatcher.bind("transport.toggle-play", [this](const auto&) { ran.push_back("toggle"); });
    router = std::make_unique<MIDIMappingRouter>(MappingResolution(CommandTable::all(), mac, {}),
                                                 dispatcher, queue, clock);
  }
  void advance(double seconds) { queue.advance(clock, seconds); }
};

MappingLayer pedalOnToggle() {
  MappingLayer mac;
  mac.assign(MIDITrigger(M::controlChange(64), 1), "transport.toggle-play");
  return mac;
}

}  // namespace

TEST(MIDIMappingRouter, PressRunsOnceAndAgainAfterRelease) {
  Rig rig(pedalOnToggle());
  struct Step {
    MIDIControlEvent event;
    size_t ranAfter;
  };
  const Step steps[] = {
      {cc(64, 127), 1},   {cc(64, 127), 1},    {cc(64, 0), 1},
      {cc(64, 127), 2},   {cc(64, 127, 2), 2},  // another channel
      {noteOn(64, 0), 2},
  };
  for (const auto& s : steps) {
    rig.router->handle({s.event});
    EXPECT_EQ(rig.ran.size(), s.ranAfter);
  }
  EXPECT_EQ(rig.router->performedCount(), 2);
  // After the sources change, the first 127 counts as a press again.
  rig.router->forgetControllers();
  EXPECT_EQ(rig.router->lastValue(64, 1, 7, ""), std::nullopt);
  EXPECT_EQ(rig.router->lastHeard(64, 1, 7, "other name"), 127);
  rig.router->handle({cc(64, 127)});
  EXPECT_EQ(rig.ran.size(), 3u);
}

TEST(MIDIMappingRouter, BusyGuardDropsAndCounts) {
  Rig rig(pedalOnToggle());
  rig.dispatcher.bind("transport.toggle-play", [&](const auto&) {
    rig.ran.push_back("toggle");
    // A modal panel's run loop delivers more MIDI while the command runs.
    rig.router->handle({cc(64, 0), cc(64, 127)});
  });
  rig.router->handle({cc(64, 127)});
  EXPECT_EQ(rig.ran.size(), 1u);
  EXPECT_EQ(rig.router->droppedWhileBusy(), 2);
  EXPECT_EQ(rig.router->eventsReceived(), 3);
}

TEST(MIDIMappingRouter, LearningAButtonWaitsOutTheHold) {
  Rig rig(pedalOnToggle());
  std::vector<MIDITrigger> learned;
  auto take = [&](const MIDITrigger& t) { learned.push_back(t); };

  rig.router->handle({cc(20, 0)});
  rig.router->learn("transport.toggle-play", std::nullopt, take);
  EXPECT_TRUE(rig.router->isLearning.value());
  rig.router->handle({cc(20, 127)});
  rig.advance(0.03);
  rig.router->handle({cc(20, 0)});  // the release does not disturb it
  EXPECT_TRUE(learned.empty());
  rig.advance(0.035);  // the scheduled check at 65 ms
  ASSERT_EQ(learned.size(), 1u);
  EXPECT_EQ(learned[0], MIDITrigger(M::controlChange(20), 1, MIDISourceName{7, "Pedal"}));
  EXPECT_FALSE(rig.router->isLearning.value());

  // The event that ends a held learn is then routed.
  learned.clear();
  rig.router->learn("transport.toggle-play", std::nullopt, take);
  rig.router->handle({cc(21, 127)});
  rig.clock.advanceSeconds(0.06);
  rig.router->handle({cc(64, 127)});
  EXPECT_EQ(learned.size(), 1u);
  EXPECT_EQ(rig.ran.size(), 1u);

  // A repeated value within the hold is chatter: that controller is out.
  learned.clear();
  rig.router->learn("transport.toggle-play", std::nullopt, take);
  rig.router->handle({cc(22, 127)});
  rig.router->handle({cc(22, 127)});
  rig.advance(0.1);
  rig.router->handle({cc(22, 0)});
  rig.router->handle({cc(22, 127)});
  rig.advance(0.1);
  EXPECT_TRUE(learned.empty());
  rig.router->cancelLearning();
  rig.advance(0.1);
  EXPECT_TRUE(learned.empty());
}

TEST(MIDIMappingRouter, LearningFadersAndPrograms) {
  Rig rig;
  std::vector<MIDITrigger> learned;
  auto take = [&](const MIDITrigger& t) { learned.push_back(t); };

  rig.router->handle({cc(7, 40)});
  rig.router->learn("transport.tempo-fader", std::nullopt, take);
  rig.router->handle({noteOn(60, 100), cc(7, 45)});
  EXPECT_TRUE(learned.empty());
  rig.router->handle({cc(7, 49)});
  ASSERT_EQ(learned.size(), 1u);
  EXPECT_EQ(learned[0], MIDITrigger(M::controlChange(7), 1, MIDISourceName{7, "Pedal"}, F::value));

  learned.clear();
  rig.router->learn("setlist.select", std::nullopt, take);
  rig.router->handle({noteOn(60, 100), cc(30, 0), cc(30, 127)});
  rig.advance(0.1);
  EXPECT_TRUE(learned.empty());
  rig.router->handle({program(5)});
  ASSERT_EQ(learned.size(), 1u);
  EXPECT_EQ(learned[0], MIDITrigger(M::programChange(std::nullopt), 1, MIDISourceName{7, "Pads"}));
}

TEST(MIDIMappingRouter, PublishesAtMostOncePerInterval) {
  Rig rig;
  int events = 0, activity = 0;
  auto s1 = rig.router->lastEvent.subscribe([&](const auto&) { ++events; });
  auto s2 = rig.router->activity.subscribe([&](const auto&) { ++activity; });
  for (int i = 0; i < 100; ++i) {
    rig.router->handle({cc(1, i)});
    rig.clock.advanceNanos(400'000);  // 100 batches within 40 ms
  }
  EXPECT_EQ(events, 1);
  EXPECT_EQ(activity, 1);
  rig.advance(0.02);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(rig.router->activity.value(), 100);
  EXPECT_EQ(rig.router->lastEvent.value()->value, 99);

  std::vector<MIDIControlEvent> batch;
  for (int i = 0; i < 100; ++i) batch.push_back(cc(2, i));
  rig.advance(1.0);
  rig.router->handle(batch);
  EXPECT_EQ(events, 3);
  EXPECT_EQ(rig.router->lastEvent.value()->value, 99);
}

}  // namespace tavrin
