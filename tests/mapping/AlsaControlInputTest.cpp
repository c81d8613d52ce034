// MIDI control through the real ALSA sequencer: a file made by csvmidi is
// played by aplaymidi into a pass-through port, and the control input hears
// it. Runs only where /dev/snd/seq opens.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "TavrinCore/mapping/MIDIMappingRouter.h"
#include "TavrinCore/midi/MIDIControlInput.h"
#include "TavrinCore/platform/Semaphore.h"
#include "TavrinCore/platform/midi/AlsaMIDI.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(AlsaControlInput, AplaymidiPedalRunsTheMappedCommandOncePerPress) {
  auto system = openAlsaMIDISystem(SystemHostClock::shared());
  if (!system)
    GTEST_SKIP() << "alsa: /dev/snd/seq cannot be opened here, so the sequencer is not tested";
  if (!have("aplaymidi") || !have("csvmidi"))
    GTEST_SKIP() << "alsa: aplaymidi or csvmidi is not installed";

  // A pass-through device: what aplaymidi writes to "Thru In" comes out of
  // the source "Thru Out".
  auto thru = system->createClient("Tavrin Test Thru", nullptr);
  const MIDIEndpointRef thruOut = thru->createVirtualSource("Thru Out");
  MIDIClient* thruClient = thru.get();
  const MIDIEndpointRef thruIn = thru->createVirtualDestination(
      "Thru In",
      [=](const MIDIEventList& list) { thruClient->sendFromSource(thruOut, list.packets); });

  ManualHostClock clock;
  MainQueue queue(clock);
  MIDIControlInput input(*system, queue, "Pellion Control In");
  std::mutex mutex;
  std::vector<MIDIControlEvent> heard;
  Semaphore arrived;
  input.onEvents = [&](const MIDIControlInput::Events& events) {
    std::lock_guard lock(mutex);
    for (const auto& e : events) {
      heard.push_back(e);
      arrived.signal();
    }
  };
  const auto connected = input.start({});
  ASSERT_TRUE(std::any_of(connected.begin(), connected.end(),
                          [](const MIDISourceName& s) { return s.name == "Thru Out"; }));

  test::TempDir dir;
  std::ofstream(dir.path() / "pedal.csv") << "0, 0, Header, 0, 1, 96\n"
                                             "1, 0, Start_track\n"
                                             "1, 0, Tempo, 500000\n"
                                             "1, 0, Control_c, 0, 64, 127\n"
                                             "1, 24, Control_c, 0, 64, 127\n"
                                             "1, 48, Control_c, 0, 64, 0\n"
                                             "1, 72, Control_c, 0, 64, 127\n"
                                             "1, 96, End_track\n"
                                             "0, 0, End_of_file\n";
  const std::string mid = (dir.path() / "pedal.mid").string();
  ASSERT_EQ(
      std::system(("csvmidi '" + (dir.path() / "pedal.csv").string() + "' '" + mid + "'").c_str()),
      0);
  const std::string port =
      std::to_string((thruIn >> 8) & 0xFF) + ":" + std::to_string(thruIn & 0xFF);
  ASSERT_EQ(std::system(("aplaymidi -p " + port + " '" + mid + "'").c_str()), 0);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(arrived.wait(std::chrono::seconds(10)));

  CommandDispatcher dispatcher{CommandTable::all()};
  CommandState state;
  state.hasSong = true;
  dispatcher.state = [&] { return std::make_shared<const CommandState>(state); };
  int ran = 0;
  dispatcher.bind("transport.toggle-play", [&](const auto&) { ++ran; });
  MappingLayer mac;
  mac.assign(MIDITrigger(MIDITrigger::Message::controlChange(64), 1), "transport.toggle-play");
  MIDIMappingRouter router(MappingResolution(CommandTable::all(), mac, {}), dispatcher, queue,
                           clock);
  std::lock_guard lock(mutex);
  ASSERT_EQ(heard.size(), 4u);
  const int expectedRuns[] = {1, 1, 1, 2};
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].sourceName, "Thru Out");
    router.handle({heard[i]});
    EXPECT_EQ(ran, expectedRuns[i]);
  }
}

}  // namespace tavrin
