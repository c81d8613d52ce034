#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RendererRig.h"
#include "TavrinCore/placement/GainEnvelopeTable.h"
#include "TavrinCore/platform/Lv2Host.h"
#include "TavrinCore/plugins/PluginCatalog.h"
#include "TavrinCore/transport/MixBox.h"

namespace tavrin {
namespace {

using test::kRate;
using test::pulse;
using Kind = TransportCommand::Kind;

const char* kBalance = "http://gareus.org/oss/lv2/balance";
const char* kLimiter = "http://gareus.org/oss/lv2/dpl#stereo";
const char* kAmbience = "http://drobilla.net/plugins/mda/Ambience";
const char* kDelay = "http://drobilla.net/plugins/mda/Delay";

PluginComponent component(const char* uri) {
  return PluginCatalog::component(*lv2::plugin(uri));
}

PluginInsert insert(const char* uri) {
  return {Uuid::random(), component(uri), std::nullopt, false};
}

Track track(const char* name, std::vector<PluginInsert> inserts = {},
            std::vector<PluginSend> sends = {}, double pan = 0) {
  Track t = Track::make(Uuid::random(), name, AudioFileRef::noFile());
  t.inserts = std::move(inserts);
  t.sends = std::move(sends);
  t.pan = pan;
  return t;
}

FXChannel fxChannel(std::vector<PluginInsert> inserts = {}, double levelDb = 0,
                    OutputRouting output = OutputRouting::inherit()) {
  FXChannel fx;
  fx.id = Uuid::random();
  fx.inserts = std::move(inserts);
  fx.levelDb = levelDb;
  fx.output = output;
  return fx;
}

Song songOf(std::vector<Track> tracks, std::vector<FXChannel> fx = {}) {
  Song song = Song::make(Uuid::random(), "Mix");
  for (auto& t : tracks) song.tracks.push_back(TrackNode::track(std::move(t)));
  song.fxChannels = std::move(fx);
  return song;
}

// Loads a unit for every insert, as the engine's map of loaded units does.
struct Units {
  std::map<Uuid, std::shared_ptr<PluginUnit>> loaded;
  MixBox::UnitProvider provider() {
    return [this](const PluginInsert& i) {
      auto& unit = loaded[i.id];
      if (!unit) unit = std::make_shared<PluginUnit>(i.component, kRate, i.state);
      unit->bypassed.store(i.isBypassed ? 1 : 0);
      return unit;
    };
  }
};

TEST(MixBox, StructureLevelsRoutingsPansAndTails) {
  const Song plain = songOf({track("A"), track("B")});
  EXPECT_FALSE(MixStructure::needsBox(plain));
  const Song onlyFX = songOf({track("A")}, {fxChannel()});
  EXPECT_TRUE(MixStructure::needsBox(onlyFX));
  EXPECT_TRUE(MixStructure::needsBox(songOf({track("A", {}, {}, 0.5)})));

  FXChannel hall = fxChannel({insert(kAmbience)}, -3, OutputRouting::deviceChannels(2, 2));
  FXChannel room = fxChannel();
  const PluginSend disabled{hall.id, -6, true, false};
  const PluginSend post{room.id, -6, false, true};
  const PluginSend silent{room.id, -60, false, true};
  const PluginSend deleted{Uuid::random(), 0, false, true};
  const PluginInsert missing{
      Uuid::random(), {"aufx", "zzzz", "zzzz", "Gone", ""}, std::nullopt, false};
  Song song = songOf(
      {track("Vox", {insert(kLimiter), insert(kBalance)}, {disabled, post, silent, deleted}, -1),
       track("Keys", {missing}, {}, -1)},
      {hall, room});
  Units units;
  auto loadOrNothing = [&](const PluginInsert& i) -> std::shared_ptr<PluginUnit> {
    if (i.id == missing.id) return nullptr;
    return units.provider()(i);
  };
  const int64_t cap = 48000;  // a second: the reverb's 5 s tail is capped
  const auto box = MixBox::build(7, song, 3, {1, 2}, kRate, cap, std::nullopt, loadOrNothing);
  EXPECT_EQ(box->id, 7);
  EXPECT_EQ(box->programID, 3);
  ASSERT_EQ(box->tracks.size(), 2u);
  ASSERT_EQ(box->buses.size(), 2u);
  EXPECT_TRUE(box->hasUnits);
  EXPECT_EQ(box->tailFrames, cap);

  const MixBox::Track& vox = *box->tracks[0];
  ASSERT_EQ(vox.units.size(), 2u);
  EXPECT_GT(vox.latency, 0);
  EXPECT_EQ(vox.latency, vox.units[0]->latencyFrames() + vox.units[1]->latencyFrames());
  EXPECT_EQ(box->readAheads(), (std::vector<int64_t>{vox.latency, 0}));
  ASSERT_EQ(vox.sends.size(), 4u);
  EXPECT_EQ(vox.sends[0]->bus, 0);
  EXPECT_EQ(vox.sends[0]->level.load(), 0.0f);  // disabled
  EXPECT_NEAR(vox.sends[1]->level.load(), 0.5012, 1e-4);
  EXPECT_EQ(vox.sends[2]->level.load(), 0.0f);
  EXPECT_EQ(vox.sends[3]->bus, -1);
  // Pan -1: constant power on a mono stem, balance on a stereo one.
  EXPECT_NEAR(vox.panLeft.load(), std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(vox.panRight.load(), 0.0, 1e-6);
  const MixBox::Track& keys = *box->tracks[1];
  EXPECT_TRUE(keys.units.empty());  // not loaded: left out of the chain
  EXPECT_EQ(keys.panLeft.load(), 1.0f);
  EXPECT_NEAR(keys.panRight.load(), 0.0, 1e-6);

  EXPECT_EQ(box->buses[0]->routing.load(), 514);
  EXPECT_EQ(box->buses[1]->routing.load(), 2);
  EXPECT_NEAR(box->buses[0]->returnGain.load(), std::pow(10.0, -3.0 / 20), 1e-6);
  EXPECT_EQ(box->allUnits().size(), 3u);

  const MixStructure structure(song, std::nullopt);
  EXPECT_EQ(structure.trackInserts[1], std::vector<Uuid>{missing.id});  // counted by id
  EXPECT_EQ(structure.trackSends[0], (std::vector<int64_t>{1, 2, 2, -1}));

  // Levels, pans, enabling and mutes change in place; the structure stays.
  Song changed = song;
  changed.mapInserts([](PluginInsert& i) { i.isBypassed = true; });
  auto& voxTrack = *changed.tracks[0].asTrack();
  voxTrack.sends[0].isEnabled = true;
  voxTrack.sends[1].isEnabled = false;
  voxTrack.pan = 0;
  changed.fxChannels[0].isMuted = true;
  changed.fxChannels[1].output = OutputRouting::deviceChannels(4, 1);
  EXPECT_EQ(MixStructure(changed, std::nullopt), structure);
  box->apply(changed, {1, 2}, std::nullopt);
  EXPECT_NEAR(vox.sends[0]->level.load(), 0.5012, 1e-4);
  EXPECT_EQ(vox.sends[1]->level.load(), 0.0f);
  EXPECT_EQ(vox.panLeft.load(), 1.0f);
  EXPECT_EQ(box->buses[0]->muted.load(), 1);
  EXPECT_EQ(box->buses[1]->routing.load(), 4 * 256 + 1);
  changed.tracks[0].asTrack()->sends[1].preFader = true;
  EXPECT_NE(MixStructure(changed, std::nullopt), structure);
}

// A one-track rig: a mono pulse stem on channels 1-2 of an 8-channel device.
struct MixRig {
  test::ThreeStemRig rig;
  test::BlockRunner runner{rig.graph, 8};
  Units units;
  int64_t nextConfig = 1;

  void post(std::shared_ptr<MixBox> box) {
    TransportConfig::Fields f = test::configFields(nextConfig++);
    f.mix = std::move(box);
    rig.renderer.publish(std::make_shared<TransportConfig>(std::move(f)));
  }
  void play(int64_t readAhead = 0) {
    TransportCommand seek(Kind::seek);
    seek.stageID = rig.offer(0, 0);
    // Slot 0 staged ahead by its effects' latency, as the stem reader does.
    if (readAhead > 0) {
      rig.streamer.set(0).rings[0]->reset(readAhead, std::numeric_limits<int64_t>::max(), 1);
      rig.producer->refill();
    }
    ASSERT_TRUE(rig.renderer.push(seek));
    ASSERT_TRUE(rig.renderer.push(TransportCommand(Kind::play)));
  }
  test::Planar render(int64_t frames, int64_t block = 64) {
    std::vector<float> out;
    for (int64_t done = 0; done < frames; done += block) runner.run(block, out);
    return test::deinterleave(out, 8);
  }
};

double energy(const std::vector<float>& v) {
  double e = 0;
  for (float x : v) e += double(x) * x;
  return e;
}

TEST(MixBox, SendsFeedTheBusAndTheReverbRingsOnAfterAStop) {
  MixRig m;
  FXChannel bus = fxChannel({}, 0, OutputRouting::deviceChannels(6, 2));
  Song song = songOf(
      {track("Vox", {insert(kBalance)}, {{bus.id, -6, false, true}}), track("B"), track("C")},
      {bus});
  auto box = MixBox::build(1, song, m.rig.program->id, {1, 2, 1}, kRate, 480000, std::nullopt,
                           m.units.provider());
  m.post(box);
  m.play();
  const auto out = m.render(4800);
  // The send at -6 dB takes 0.5012 of the processed stem, after the fader.
  const float g = MixBox::linear(-6);
  int sounding = 0;
  for (size_t k = 0; k < out[0].size(); ++k) {
    ASSERT_NEAR(out[6][k], g * out[0][k], 1e-6f) << k;
    ASSERT_NEAR(out[7][k], g * out[1][k], 1e-6f) << k;
    sounding += out[0][k] != 0.0f;
  }
  EXPECT_GT(sounding, 4000);

  // An echo on the bus keeps sounding after a stop (the ambience's short
  // room dies within a block of silence).
  FXChannel hall =
      fxChannel({insert(kAmbience), insert(kDelay)}, 0, OutputRouting::deviceChannels(6, 2));
  hall.id = bus.id;
  song.fxChannels = {hall};
  m.post(MixBox::build(2, song, m.rig.program->id, {1, 2, 1}, kRate, 480000, std::nullopt,
                       m.units.provider()));
  const auto wet = m.render(9600);
  EXPECT_GT(energy(wet[6]), 1e-6);
  ASSERT_TRUE(m.rig.renderer.push(TransportCommand(Kind::stop)));
  const auto stopping = m.render(64);
  EXPECT_GT(energy(stopping[6]), 1e-6);
  const auto after = m.render(4800);

  EXPECT_GT(energy(after[6]), 1e-6);
  EXPECT_EQ(energy(after[2]), 0.0);  // a track without effects is silent when stopped
  EXPECT_EQ(m.rig.renderer.mixAck.load(), 2);
}

TEST(MixBox, AReplacedBoxRingsForItsTailThenGoesAndACutSilencesEffects) {
  MixRig m;
  Song song = songOf({track("Vox", {insert(kAmbience)}), track("B"), track("C")});
  const int64_t tail = 6400;
  m.post(MixBox::build(1, song, m.rig.program->id, {1, 2, 1}, kRate, tail, std::nullopt,
                       m.units.provider()));
  m.play();
  m.render(9600);
  EXPECT_EQ(m.rig.renderer.mixAck.load(), 1);
  // A rebuild for the same program leaves no tail.
  m.post(MixBox::build(2, song, m.rig.program->id, {1, 2, 1}, kRate, tail, std::nullopt,
                       m.units.provider()));
  m.render(64);
  EXPECT_EQ(m.rig.renderer.mixAck.load(), 2);
  EXPECT_EQ(m.rig.renderer.tailAck.load(), 0);
  // The box of another song replaces it: the old one rings out as the tail.
  Song other = songOf({track("Vox", {}, {}, 0.5), track("B"), track("C")});
  m.post(MixBox::build(3, other, m.rig.program->id + 1, {1, 2, 1}, kRate, tail, std::nullopt,
                       m.units.provider()));
  const auto ringing = m.render(64);
  int reverb = 0;  // the tail's reverb adds to the plain stem
  for (int64_t k = 0; k < 64; ++k)
    reverb += ringing[0][size_t(k)] != pulse(m.runner.sampleTime() - 64 + k);
  EXPECT_GT(reverb, 0);
  EXPECT_EQ(m.rig.renderer.mixAck.load(), 3);
  EXPECT_EQ(m.rig.renderer.tailAck.load(), 2);
  m.rig.renderer.collect();
  EXPECT_EQ(m.rig.renderer.retainedBoxes(), 2u);
  m.render(tail - 64 - 64);
  EXPECT_EQ(m.rig.renderer.tailAck.load(), 2);
  m.render(64);
  EXPECT_EQ(m.rig.renderer.tailAck.load(), 0);
  m.rig.renderer.collect();
  EXPECT_EQ(m.rig.renderer.retainedBoxes(), 1u);

  // Cut: from the next callback the track's effects stop (it plays dry, its
  // send still feeds the bus) and the bus with its effect is silent.
  FXChannel echo = fxChannel({insert(kDelay)}, 0, OutputRouting::deviceChannels(6, 2));
  Song wet = songOf(
      {track("Vox", {insert(kBalance)}, {{echo.id, 0, false, true}}), track("B"), track("C")},
      {echo});
  auto box = MixBox::build(4, wet, m.rig.program->id, {1, 2, 1}, kRate, tail, std::nullopt,
                           m.units.provider());
  box->tracks[0]->units[0]->setParameter("trim", -20);
  m.post(box);
  const auto before = m.render(4800);
  EXPECT_GT(energy(before[6]), 0.0);
  m.rig.renderer.chainsCut.store(1);
  const auto out = m.render(640);
  EXPECT_EQ(m.rig.renderer.chainsCutAck.load(), 1);
  const int64_t songFrame = m.runner.sampleTime() - 640;
  for (size_t k = 0; k < 640; ++k) {
    ASSERT_EQ(out[0][k], pulse(songFrame + int64_t(k))) << k;
    ASSERT_EQ(out[6][k], 0.0f) << k;
    ASSERT_EQ(out[7][k], 0.0f) << k;
  }
}

TEST(MixBox, LatencyIsReadAheadAndFadesFollowTheDelayedSound) {
  MixRig m;
  PluginInsert limiter = insert(kLimiter);
  limiter.isBypassed = true;  // an exact delay by the reported latency
  Song song = songOf({track("Vox", {limiter}), track("B"), track("C")});
  auto box = MixBox::build(1, song, m.rig.program->id, {1, 2, 1}, kRate, 48000, std::nullopt,
                           m.units.provider());
  const int64_t latency = box->tracks[0]->latency;
  ASSERT_GT(latency, 0);
  box->storeReadAheads(*m.rig.program);
  EXPECT_EQ(m.rig.program->readAheads[0]->load(), latency);
  EXPECT_EQ(m.rig.program->readAheads[1]->load(), 0);

  // Half gain up to song frame 48,000, full gain after.
  auto envelopes = std::make_shared<const GainEnvelopeTable>(
      std::vector<std::vector<GainPiece>>{{{0, 48000, 0.5f, 0.5f}}, {}, {}},
      std::vector<GainPiece>{});
  TransportConfig::Fields f = test::configFields(m.nextConfig++);
  f.mix = box;
  f.envelopes = envelopes;
  m.rig.renderer.publish(std::make_shared<TransportConfig>(std::move(f)));
  m.play(latency);
  const auto out = m.render(96000, 256);
  // The effect's output at song frame F is the stem's frame F, shaped by the
  // envelope at F: the fade stops at 48,000 on the sound, which the envelope
  // lookup reaches when the program's own frame is 48,000 minus the latency.
  for (int64_t F = 0; F < 96000; ++F) {
    const float want = F < latency ? 0.0f : pulse(F) * (F < 48000 ? 0.5f : 1.0f);
    ASSERT_EQ(out[0][static_cast<size_t>(F)], want) << F;
    ASSERT_EQ(out[1][static_cast<size_t>(F)], want) << F;
  }
}

}  // namespace
}  // namespace tavrin
