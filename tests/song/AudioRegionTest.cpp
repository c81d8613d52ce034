#include <cmath>

#include <gtest/gtest.h>

#include "SongTestSupport.h"
#include "TavrinCore/song/AudioRegion.h"
#include "TavrinCore/song/SongFades.h"
#include "TavrinCore/song/Track.h"

namespace tavrin {

using test::decodeText;
using test::errorOf;
using test::keysOf;

TEST(AudioRegion, EmptyObjectReadsDefaultsAndWritesTheAlwaysKeys) {
  const auto a = decodeText<AudioRegion>("{}");
  const auto b = decodeText<AudioRegion>("{}");
  EXPECT_NE(a.id, b.id);  // a missing id is new on every read
  EXPECT_EQ(a.startSeconds, 0);
  EXPECT_EQ(a.endSeconds, 0);
  EXPECT_EQ(a.crossfadeKind, CrossfadeKind::equalPower);
  EXPECT_FALSE(a.file || a.name || a.colorIndex || a.warp);
  EXPECT_EQ(keysOf(a.encode()),
            "endSeconds,fadeInSeconds,fadeOutSeconds,fileOffsetSeconds,gainDb,id,isMuted,"
            "startSeconds");
  EXPECT_EQ(decodeText<AudioRegion>(R"({"startSeconds":12.5})").endSeconds, 12.5);
}

TEST(AudioRegion, LimitsAndLenientKeys) {
  struct Case {
    const char* name;
    const char* json;
    std::function<double(const AudioRegion&)> field;
    double expected;
  };
  const Case cases[] = {
      {"negative crossfade", R"({"crossfadeSeconds":-2})",
       [](const AudioRegion& r) { return r.crossfadeSeconds; }, 0},
      {"crossfade text", R"({"crossfadeSeconds":"long"})",
       [](const AudioRegion& r) { return r.crossfadeSeconds; }, 0},
      {"shape above", R"({"fadeInShape":3})", [](const AudioRegion& r) { return r.fadeInShape; },
       1},
      {"shape below", R"({"fadeInShape":-7})", [](const AudioRegion& r) { return r.fadeInShape; },
       -1},
      {"ring above", R"({"fadeInRing":1.5})", [](const AudioRegion& r) { return r.fadeInRing; }, 1},
      {"ring below", R"({"fadeInRing":-0.2})", [](const AudioRegion& r) { return r.fadeInRing; },
       0},
      {"gain above the fader", R"({"gainDb":40})", [](const AudioRegion& r) { return r.gainDb; },
       6},
      {"huge gain", R"({"gainDb":1e300})", [](const AudioRegion& r) { return r.gainDb; }, 6},
      {"huge time", R"({"startSeconds":-1e300})",
       [](const AudioRegion& r) { return r.startSeconds; }, -1e9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.field(decodeText<AudioRegion>(c.json)), c.expected);
  }
  EXPECT_FALSE(
      decodeText<AudioRegion>(R"({"crossfadeSeconds":-2})").encode().contains("crossfadeSeconds"));
  EXPECT_EQ(errorOf([] { decodeText<AudioRegion>(R"({"fadeInShape":"s"})"); }),
            "Expected a number but found a string at fadeInShape.");
}

TEST(AudioRegion, CrossfadeKindAndWarp) {
  struct Case {
    const char* json;
    CrossfadeKind kind;
  };
  const Case cases[] = {{R"({"crossfadeKind":"equalGain"})", CrossfadeKind::equalGain},
                        {R"({"crossfadeKind":"EqualGain"})", CrossfadeKind::equalPower},
                        {R"({"crossfadeKind":""})", CrossfadeKind::equalPower},
                        {R"({"crossfadeKind":7})", CrossfadeKind::equalPower}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(decodeText<AudioRegion>(c.json).crossfadeKind, c.kind);
  }
  EXPECT_FALSE(decodeText<AudioRegion>(R"({"warp":{}})").warp);
  EXPECT_FALSE(decodeText<AudioRegion>(R"({"warp":{"offsetSemitones":0,"offsetCents":0}})").warp);
  EXPECT_FALSE(decodeText<AudioRegion>(R"({"warp":"fast"})").warp);
  const auto warped = decodeText<AudioRegion>(R"({"warp":{"followsTempo":false}})");
  ASSERT_TRUE(warped.warp);
  EXPECT_FALSE(warped.followsTempo());
  EXPECT_TRUE(warped.transposes());
}

TEST(AudioRegion, GainRoundTripAndFileOnTrack) {
  auto region = decodeText<AudioRegion>(
      R"({"id":"0A0B0C0D-0000-4000-8000-000000000001","startSeconds":1,"endSeconds":3,
          "gainDb":-6,"name":"Chorus take","colorIndex":3,"crossfadeSeconds":0.5,
          "crossfadeKind":"equalGain","fadeOutShape":0.25,"crossfadeRing":0.5,
          "file":{"path":"Stems/Alt.wav","sampleRate":48000,"frames":96000,"channels":2}})");
  EXPECT_NEAR(region.gain(), 0.501, 1e-3);
  EXPECT_EQ(decodeText<AudioRegion>(json::write(region.encode())), region);
  EXPECT_EQ(AudioRegion{}.gain(), 1.0f);

  Track track;
  track.audio = {"Bass.wav", 44100, 44100, 1};
  EXPECT_EQ(region.fileOn(track).path, "Stems/Alt.wav");
  region.file.reset();
  EXPECT_EQ(region.fileOn(track).path, "Bass.wav");
}

TEST(SongFades, ReadingWritingAndLimits) {
  EXPECT_EQ(decodeText<SongFades>("{}"), SongFades::none());
  EXPECT_EQ(keysOf(SongFades::none().encode()), "inSeconds,outSeconds");
  const auto made = SongFades::make(-1, 2, NAN, 5);
  EXPECT_EQ(made, (SongFades{-1, 2, 0, 1}));
  // Lengths that are not finite would make the song file unsavable.
  EXPECT_EQ(SongFades::make(INFINITY, NAN, 0, 0), SongFades::none());
  EXPECT_EQ(decodeText<SongFades>(R"({"inShape":-4})").inShape, -1);
}

}  // namespace tavrin
