#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/song/Track.h"
#include "TavrinCore/song/TrackWarp.h"
#include "TavrinCore/song/Warp.h"

namespace tavrin {
namespace {

TEST(Warp, ClampRatio) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> cases[] = {
      {std::nan(""), 1.0}, {inf, 1.0},  {0, 1.0},          {-1, 1.0},       {0.7, 0.75},
      {0.75, 0.75},        {1.3, 1.25}, {1.23456, 1.2346}, {0.800049, 0.8}, {1.05, 1.05},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Warp::clampRatio(in), out) << in;
}

TEST(Warp, ReadsLenientlyAndWritesOnlyChangedKeys) {
  struct Case {
    const char* file;
    Warp expected;
    const char* written;
  };
  const Case cases[] = {
      {R"({"tempoRatio":"fast","semitones":15})", Warp::make(1.0, 12), R"({"semitones":12})"},
      {R"({"cents":5})", Warp::make(1.0, 0, 5), R"({"cents":5})"},
      {R"({"tempoRatio":2,"semitones":-40,"cents":-90,"other":1})", Warp::make(1.25, -12, -50),
       R"({"cents":-50,"semitones":-12,"tempoRatio":1.25})"},
      {R"({"tempoRatio":1.0,"semitones":0})", Warp::identity(), "{}"},
  };
  for (const Case& c : cases) {
    const Warp w = Warp::decode(json::Reader(json::parse(c.file)));
    EXPECT_EQ(w, c.expected) << c.file;
    EXPECT_EQ(w.encode(), json::parse(c.written)) << c.file;
  }
  EXPECT_FALSE(Warp::make(1.0, 0, 5).isIdentity());
}

TEST(Warp, DerivedValues) {
  Warp w = Warp::make(1.1, 6, -20);
  EXPECT_DOUBLE_EQ(w.pitchSemitones(), 5.8);
  EXPECT_FALSE(w.isBeyondComfort());
  EXPECT_TRUE(Warp::make(1.11, 0).isBeyondComfort());
  EXPECT_TRUE(Warp::make(1.0, -7).isBeyondComfort());
  EXPECT_EQ(w.keyOffset(), 0);
  w.keySteps = {KeyStep::make(-5, 2), KeyStep::make(1920, -3)};
  EXPECT_EQ(w.keySteps[0].tick, 0);
  EXPECT_EQ(w.keyOffset(), -3);

  EXPECT_EQ(TempoReturn::make(1.5, -10, -20), (TempoReturn{1.25, 0, 0}));
  EXPECT_EQ(TempoReturn::make(1.5, 10, 20, true), (TempoReturn{1.5, 10, 20}));
  EXPECT_EQ(TempoReturn::make(std::nan(""), 10, 20, true).toRatio, 1.0);
  EXPECT_TRUE(TempoReturn::step(0.9, -4).isStep());
  EXPECT_EQ(TrackWarp::make(true, std::nullopt, 30, -70), (TrackWarp{true, std::nullopt, 24, -50}));
}

TEST(Warp, TransposesByDefaultFromTheName) {
  for (const char* name : {"Kick In", "Hi-Hat", "OH L", "Perc2", "Drumloop", "Count-In",
                           "Metronomes", "Room Mic", "Synth Loop", "KICK", "Überkick Click"})
    EXPECT_FALSE(TrackWarp::transposesByDefault(name)) << name;
  for (const char* name : {"Bass", "Vocals", "Tambo", "Guitar 2", "", "1234", "Hatchback Synth"})
    EXPECT_TRUE(TrackWarp::transposesByDefault(name)) << name;

  Track drums = Track::make(Uuid::random(), "Drums", AudioFileRef{});
  EXPECT_FALSE(drums.transposes());
  EXPECT_TRUE(drums.followsTempo());
  drums.warp = TrackWarp{false, true, 2, 0};
  EXPECT_TRUE(drums.transposes());
  EXPECT_FALSE(drums.followsTempo());
  EXPECT_EQ(drums.ownTransposition(), 2);
}

TEST(Warp, Texts) {
  EXPECT_EQ(Warp::bpmText(125.96), "126");
  EXPECT_EQ(Warp::bpmText(125.94), "125.9");
  EXPECT_EQ(Warp::signedSemitones(0), "0");
  EXPECT_EQ(Warp::signedSemitones(3), "+3");
  EXPECT_EQ(Warp::signedSemitones(-12), "\u221212");
  EXPECT_EQ(Warp::signedSemitones(0, 0), "0");
  EXPECT_EQ(Warp::signedSemitones(-3, 20), "\u22123 +20\u00a2");
  EXPECT_EQ(Warp::signedSemitones(0, -15), "\u221215\u00a2");

  const Warp w = Warp::make(1.05, 2);
  EXPECT_EQ(w.label(120.0), "+2 \u00b7 126");
  EXPECT_EQ(w.label(std::nullopt), "+2 \u00b7 \u00d71.05");
  EXPECT_EQ(Warp::identity().label(120.0), std::nullopt);
  Warp returns = Warp::make(0.9, 0, 0, {TempoReturn::make(1.0, 0, 960)});
  EXPECT_EQ(returns.label(std::nullopt), "\u00d70.90 \u21a9");
  Warp stepsOnly;
  stepsOnly.keySteps = {KeyStep::make(0, 2)};
  EXPECT_EQ(stepsOnly.label(120.0), "");
}

}  // namespace
}  // namespace tavrin
