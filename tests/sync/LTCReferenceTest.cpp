// The synthesiser and the decoder against libltc, an independent
// implementation: its decoder reads what we send, our decoder reads what it
// sends.
#include <ltc.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "TavrinCore/sync/LTCDecoder.h"
#include "TavrinCore/sync/LTCSynth.h"

namespace tavrin {
namespace {

struct Reference {
  ::LTCDecoder* decoder;
  explicit Reference(int samplesPerFrame) : decoder(ltc_decoder_create(samplesPerFrame, 64)) {}
  ~Reference() { ltc_decoder_free(decoder); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
};

struct Heard {
  Timecode timecode;
  bool dropFrame;
};

std::vector<Heard> referenceDecode(std::vector<float> wave, double samplesPerFrame,
                                   TimecodeRate rate) {
  Reference ref(static_cast<int>(samplesPerFrame));
  std::vector<Heard> heard;
  for (size_t at = 0; at < wave.size(); at += 1024) {
    const size_t n = std::min<size_t>(1024, wave.size() - at);
    ltc_decoder_write_float(ref.decoder, wave.data() + at, n, static_cast<ltc_off_t>(at));
    LTCFrameExt frame;
    while (ltc_decoder_read(ref.decoder, &frame)) {
      SMPTETimecode t;
      ltc_frame_to_time(&t, &frame.ltc, 0);
      heard.push_back({{t.hours, t.mins, t.secs, t.frame, rate}, frame.ltc.dfbit != 0});
    }
  }
  return heard;
}

TEST(LTCReference, LibltcReadsEveryFrameWeSend) {
  struct Span {
    const char* name;
    TimecodeRate rate;
    Timecode from;
  };
  const Span spans[] = {
      {"24", TimecodeRate::fps24, {1, 0, 0, 0, TimecodeRate::fps24}},
      {"25", TimecodeRate::fps25, {10, 0, 0, 0, TimecodeRate::fps25}},
      {"29.97 drop over a minute",
       TimecodeRate::fps2997DF,
       {0, 0, 59, 20, TimecodeRate::fps2997DF}},
      {"29.97 drop over ten minutes",
       TimecodeRate::fps2997DF,
       {0, 9, 59, 20, TimecodeRate::fps2997DF}},
      {"29.97 non-drop", TimecodeRate::fps2997NDF, {0, 0, 59, 20, TimecodeRate::fps2997NDF}},
      {"30", TimecodeRate::fps30, {23, 59, 59, 20, TimecodeRate::fps30}},
  };
  for (const auto& span : spans) {
    for (double sampleRate : {44100.0, 48000.0, 96000.0}) {
      for (float sign : {1.0f, -1.0f}) {
        for (double offset : {0.0, 0.0123}) {
          SCOPED_TRACE(testing::Message() << span.name << " at " << sampleRate << " sign " << sign
                                          << " offset " << offset);
          const TimecodeDomain domain = TimecodeDomain::fromOrigin(span.rate, span.from);
          LTCSynth synth;
          synth.configure(domain, sampleRate, offset);
          const double perFrame = sampleRate / framesPerSecond(span.rate);
          std::vector<float> wave(static_cast<size_t>(perFrame * 40));
          synth.render(0, static_cast<int64_t>(wave.size()), 0.8f * sign, wave.data());
          const auto heard = referenceDecode(wave, perFrame, span.rate);
          ASSERT_GE(heard.size(), 37u);
          // Consecutive frames, each the next label of the rate.
          const int64_t first = heard[0].timecode.frameCount();
          EXPECT_GE(first, synth.frameCount(0));
          EXPECT_LE(first, synth.frameCount(0) + 1);
          for (size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].timecode,
                      Timecode::fromFrameCount(first + static_cast<int64_t>(i), span.rate))
                << i;
            EXPECT_EQ(heard[i].dropFrame, span.rate == TimecodeRate::fps2997DF);
          }
        }
      }
    }
  }
}

TEST(LTCReference, DropFrameSkipsTheRightLabels) {
  const auto df = TimecodeRate::fps2997DF;
  LTCSynth synth;
  synth.configure(TimecodeDomain::fromOrigin(df, {0, 0, 59, 28, df}), 48000, 0);
  std::vector<float> wave(1602 * 10);
  synth.render(0, static_cast<int64_t>(wave.size()), 0.5f, wave.data());
  std::vector<std::string> labels;
  for (const auto& h : referenceDecode(wave, 1601.6, df)) labels.push_back(h.timecode.formatted());
  ASSERT_GE(labels.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 4),
            (std::vector<std::string>{"00:00:59;28", "00:00:59;29", "00:01:00;02", "00:01:00;03"}));
}

TEST(LTCReference, WeReadLibltcsEncoder) {
  struct Case {
    TimecodeRate rate;
    double fps;
    LTC_TV_STANDARD standard;
  };
  const Case cases[] = {{TimecodeRate::fps24, 24, LTC_TV_FILM_24},
                        {TimecodeRate::fps25, 25, LTC_TV_625_50},
                        {TimecodeRate::fps2997DF, 30000.0 / 1001, LTC_TV_525_60},
                        {TimecodeRate::fps30, 30, LTC_TV_1125_60}};
  for (const auto& c : cases) {
    for (double sampleRate : {44100.0, 48000.0, 96000.0}) {
      SCOPED_TRACE(testing::Message() << label(c.rate) << " at " << sampleRate);
      LTCEncoder* encoder = ltc_encoder_create(sampleRate, c.fps, c.standard, 0);
      ASSERT_NE(encoder, nullptr);
      SMPTETimecode start{};
      start.hours = 1;
      start.mins = 0;
      start.secs = 58;
      start.frame = 0;
      ltc_encoder_set_timecode(encoder, &start);
      std::vector<float> wave;
      for (int f = 0; f < 90; ++f) {
        ltc_encoder_encode_frame(encoder);
        ltcsnd_sample_t* buffer = nullptr;
        const int n = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
        for (int i = 0; i < n; ++i)
          wave.push_back((static_cast<float>(buffer[i]) - 128.0f) / 127.0f);
        ltc_encoder_inc_timecode(encoder);
      }
      ltc_encoder_free(encoder);

      LTCDecoder decoder;
      decoder.configure(c.rate, sampleRate);
      std::vector<Timecode> heard;
      for (size_t at = 0; at < wave.size(); at += 256) {
        const auto n = static_cast<int64_t>(std::min<size_t>(256, wave.size() - at));
        decoder.feed(wave.data() + at, n, static_cast<int64_t>(at));
        for (int i = 0; i < decoder.outputCount(); ++i)
          heard.push_back(decoder.output()[static_cast<size_t>(i)].timecode);
        decoder.clearOutput();
      }
      ASSERT_GE(heard.size(), 88u);
      const int64_t first = Timecode{1, 0, 58, 0, c.rate}.frameCount();
      for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i], Timecode::fromFrameCount(first + static_cast<int64_t>(i), c.rate)) << i;
      EXPECT_EQ(decoder.glitches(), 0);
      EXPECT_EQ(decoder.detectedRate(), c.rate);
    }
  }
}

}  // namespace
}  // namespace tavrin
