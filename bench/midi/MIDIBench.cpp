// MIDI file reading against a plain byte walk over the same buffer, and the
// per-event mapping work against the 320 µs one MIDI byte takes on a DIN
// cable, and the resolution merge against a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/mapping/MappingResolution.h"
#include "TavrinCore/midi/MIDIControlInput.h"
#include "TavrinCore/midi/MIDIFile.h"
#include "TavrinCore/platform/midi/LoopbackMIDI.h"

using namespace tavrin;

namespace {

void be32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// A type-1 file of about 5 MB: 16 tracks of notes with running status and a
// sprinkling of lyrics, markers and tempo changes.
std::vector<uint8_t> bigFile() {
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0x01, 0xE0};
  for (int t = 0; t < 16; ++t) {
    std::vector<uint8_t> body;
    for (int i = 0; i < 50000; ++i) {
      body.insert(body.end(), {0x60, static_cast<uint8_t>(0x90 | t), 60, 100, 0x60, 60, 0});
      if (i % 100 == 0) body.insert(body.end(), {0x00, 0xFF, 0x05, 4, 'l', 'a', '-', ' '});
      if (i % 1000 == 0) body.insert(body.end(), {0x00, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20});
      if (i % 5000 == 0) body.insert(body.end(), {0x00, 0xFF, 0x06, 5, 'V', 'e', 'r', 's', 'e'});
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    f.insert(f.end(), {'M', 'T', 'r', 'k'});
    be32(f, static_cast<uint32_t>(body.size()));
    f.insert(f.end(), body.begin(), body.end());
  }
  return f;
}

const std::vector<uint8_t>& file() {
  static const std::vector<uint8_t> f = bigFile();
  return f;
}

void BM_MIDIFileParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MIDIFile::parse(file()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file().size()));
}
BENCHMARK(BM_MIDIFileParse)->Unit(benchmark::kMillisecond);

// The floor: touching every byte once, counting status bytes.
void BM_PlainByteWalk(benchmark::State& state) {
  for (auto _ : state) {
    size_t n = 0;
    for (uint8_t b : file()) n += b >> 7;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file().size()));
}
BENCHMARK(BM_PlainByteWalk)->Unit(benchmark::kMillisecond);

Command plain(std::string id) {
  Command c;
  c.id = std::move(id);
  c.title = c.id.rawValue;
  return c;
}

// 200 bindings over 200 commands, on the computer's layer; the event matches
// the last one, so every binding is looked at.
void BM_InvocationsWith200Bindings(benchmark::State& state) {
  std::vector<Command> commands;
  MappingLayer mac;
  for (int i = 0; i < 200; ++i) {
    commands.push_back(plain("bench.command-" + std::to_string(i)));
    MIDITrigger t;
    t.message = MIDITrigger::Message::controlChange(i % 128);
    t.channel = 1 + i / 128;
    mac.assign(t, commands.back().id.rawValue);
  }
  MappingResolution r(CommandTable(commands), mac, {});
  MIDIControlEvent event{MIDIControlEvent::Kind::controlChange, 2, 71, 127, 0, {}, 0};
  for (auto _ : state) benchmark::DoNotOptimize(r.invocations(event, 0));
  state.counters["share of 320us"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 320e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InvocationsWith200Bindings);

// The merge for a table of 600 commands with keys in both layers.
void BM_ResolutionMerge600(benchmark::State& state) {
  std::vector<Command> commands;
  MappingLayer mac, show;
  for (int i = 0; i < 600; ++i) {
    Command c = plain("bench.command-" + std::to_string(i));
    c.defaultKey = KeyBinding(std::string(1, static_cast<char>('a' + i % 26)), i % 16);
    commands.push_back(std::move(c));
    if (i % 7 == 0) mac.setKey(KeyBinding("x", i % 16), commands.back().id.rawValue);
    if (i % 11 == 0) show.setKey(std::nullopt, commands.back().id.rawValue);
    if (i % 5 == 0) {
      MIDITrigger t;
      t.message = MIDITrigger::Message::note(i % 128);
      mac.assign(t, commands.back().id.rawValue);
    }
  }
  CommandTable table(commands);
  for (auto _ : state) benchmark::DoNotOptimize(MappingResolution(table, mac, show));
  state.counters["share of 16.7ms"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 16.7e-3,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResolutionMerge600)->Unit(benchmark::kMicrosecond);

// The control input's receive path for one word from an echo-checked source
// (name look-up, echo scan of a full sent log, parse, traffic count), the
// events handed to an empty callback.
void BM_ControlInputReceiveWord(benchmark::State& state) {
  ManualHostClock clock(1'000'000'000);
  MainQueue queue(clock);
  LoopbackMIDISystem system(clock);
  system.addDevice("Synth", {"Synth Port"}, {"Synth Port"});
  const MIDIEndpointRef synth = system.endpointNamed("Synth", "Synth Port");
  MIDIControlInput input(system, queue, "Pellion Control In");
  input.sharingOutputs = [&] {
    return MIDIControlInput::sourcesSharingDevices(system, {{synth, "Sends"}});
  };
  input.prefs.set({MIDISystem::stableID("Synth", "Synth Port"), "Synth Port"}, true);
  MIDISentLog log;
  for (int i = 0; i < MIDISentLog::kSlots; ++i)
    log.note(0x20900000u | static_cast<uint32_t>(i), 1'000'000'000);
  input.setEchoLog(&log);
  int64_t events = 0;
  input.onEvents = [&](const MIDIControlInput::Events& batch) {
    events += static_cast<int64_t>(batch.size());
  };
  input.start({});
  const MIDIPacket packet{1'000'000'000, 1, {0x20B0407F, 0}};
  const MIDIEventList list{0, synth, MIDISystem::stableID("Synth", "Synth Port"), {&packet, 1}};
  for (auto _ : state) input.receive(list);
  benchmark::DoNotOptimize(events);
  state.counters["share of 320us"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 320e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ControlInputReceiveWord);

}  // namespace
