// M4A imports: an AAC file made here with libavcodec's own encoder and the
// MP4 muxer is decoded once into a 32-bit float CAF beside the copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/CompressedAudio.h"
#include "TavrinCore/song/AudioImport.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kFrames = 48000;  // 1 s: 46 full AAC frames and a short last one
constexpr double kTone = 1000;
constexpr double kLevel = 0.5;

double tone(int64_t frame) {
  return kLevel * std::sin(2 * std::numbers::pi * kTone * static_cast<double>(frame) / kRate);
}

// A 48 kHz stereo AAC-LC M4A of the tone: the MP4 muxer records the encoder's
// priming (1,024 frames) and the true length in the edit list.
void writeM4a(const fs::path& path) {
  AVFormatContext* out = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()), 0);
  const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
  ASSERT_NE(encoder, nullptr);
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  codec->sample_rate = kRate;
  av_channel_layout_default(&codec->ch_layout, 2);
  codec->bit_rate = 256000;
  codec->time_base = AVRational{1, kRate};
  if (out->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ASSERT_GE(avcodec_open2(codec, encoder, nullptr), 0);
  ASSERT_GE(avcodec_parameters_from_context(stream->codecpar, codec), 0);
  stream->time_base = codec->time_base;
  ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(out, nullptr), 0);

  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(codec, packet) == 0) {
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      ASSERT_GE(av_interleaved_write_frame(out, packet), 0);
    }
  };
  for (int64_t at = 0; at < kFrames; at += codec->frame_size) {
    AVFrame* frame = av_frame_alloc();
    frame->nb_samples = static_cast<int>(std::min<int64_t>(codec->frame_size, kFrames - at));
    frame->format = codec->sample_fmt;
    frame->sample_rate = kRate;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    for (int c = 0; c < 2; ++c) {
      auto* plane = reinterpret_cast<float*>(frame->extended_data[c]);
      for (int i = 0; i < frame->nb_samples; ++i) plane[i] = static_cast<float>(tone(at + i));
    }
    frame->pts = at;
    ASSERT_GE(avcodec_send_frame(codec, frame), 0);
    av_frame_free(&frame);
    drain();
  }
  ASSERT_GE(avcodec_send_frame(codec, nullptr), 0);
  drain();
  ASSERT_GE(av_write_trailer(out), 0);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avio_closep(&out->pb);
  avformat_free_context(out);
}

std::vector<float> readChannel(const fs::path& path, int channel, const AudioFileFormat& format) {
  AudioFileReader reader(path, 4096);
  std::vector<std::vector<float>> planes(static_cast<size_t>(format.channels),
                                         std::vector<float>(static_cast<size_t>(format.frames)));
  std::vector<float*> pointers;
  for (auto& p : planes) pointers.push_back(p.data());
  EXPECT_EQ(reader.read(0, pointers.data(), format.frames), format.frames);
  return planes[static_cast<size_t>(channel)];
}

TEST(M4aImport, AacIsDecodedOnceIntoAFloatCafThatKeepsTheTone) {
  test::TempDir dir;
  const fs::path song = dir / "Song";
  fs::create_directories(song);
  writeM4a(dir / "Keys.m4a");
  if (HasFatalFailure()) return;

  const auto imported = AudioImport::copyIntoSong({dir / "Keys.m4a"}, song);
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0].name, "Keys");
  EXPECT_EQ(imported[0].ref.path, "Keys.caf");
  EXPECT_EQ(imported[0].ref.sampleRate, kRate);
  EXPECT_EQ(imported[0].ref.channels, 2);
  // The edit list drops the encoder's priming and the last frame's padding:
  // exactly the frames that were encoded.
  EXPECT_EQ(imported[0].ref.frames, kFrames);
  EXPECT_TRUE(fs::exists(song / "Keys.m4a"));  // the copy stays beside it

  const AudioFileFormat format = probeAudioFormat(song / "Keys.caf");
  EXPECT_EQ(format.container, AudioContainer::caf);
  EXPECT_EQ(format.sampleFormat, AudioSampleFormat::float32);
  EXPECT_EQ(format.frames, imported[0].ref.frames);
  // Nothing else (no partial decode) is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(song), fs::directory_iterator()), 2);

  // Away from the edges, each channel is the tone in level and phase: the
  // parts in phase and in quadrature with it at 1 kHz, a neighbour that was
  // never there, and what is left once the tone is taken out.
  for (int channel = 0; channel < 2; ++channel) {
    const std::vector<float> samples = readChannel(song / "Keys.caf", channel, format);
    ASSERT_EQ(static_cast<int64_t>(samples.size()), kFrames);
    const int64_t from = 4800, to = kFrames - 4800;  // whole periods of 1 kHz
    auto part = [&](double hz, double phase) {
      double sum = 0;
      for (int64_t n = from; n < to; ++n)
        sum += samples[static_cast<size_t>(n)] *
               std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / kRate + phase);
      return 2 * sum / static_cast<double>(to - from);
    };
    EXPECT_NEAR(part(kTone, 0), kLevel, 0.01);                  // level within 0.2 dB
    EXPECT_NEAR(part(kTone, std::numbers::pi / 2), 0.0, 0.01);  // no shift of even a frame
    EXPECT_NEAR(part(1100, 0), 0.0, 0.005);
    double residual = 0;
    for (int64_t n = from; n < to; ++n) {
      const double e = samples[static_cast<size_t>(n)] - tone(n);
      residual += e * e;
    }
    const double residualRms = std::sqrt(residual / static_cast<double>(to - from));
    EXPECT_LT(20 * std::log10(residualRms / (kLevel / std::sqrt(2.0))), -30.0);
  }
}

TEST(M4aImport, FilesThatAreNotDecodableAacAreRefused) {
  test::TempDir dir;
  writeM4a(dir / "Good.m4a");
  if (HasFatalFailure()) return;
  // The same file cut in half: its index (written last) is gone.
  {
    std::ifstream in(dir / "Good.m4a", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "Cut.m4a", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // One fixed sample size and fifty million samples declared in a box of
    // a few bytes: the reader must not size its index from that count.
    const size_t stsz = bytes.find("stsz");
    ASSERT_NE(stsz, std::string::npos);
    bytes.replace(stsz + 8, 8, std::string("\x00\x00\x01\x00\x03\x00\x00\x03", 8));
    std::ofstream(dir / "Huge.m4a", std::ios::binary) << bytes;
  }
  // A WAV under an M4A name is not read as WAV: only MP4 is ever opened here.
  {
    AudioFileWriter writer(dir / "Wave.m4a", AudioContainer::wav, AudioSampleFormat::pcm16, kRate,
                           1);
    std::vector<float> silence(4800);
    writer.writeInterleaved(silence.data(), 4800);
    writer.close();
  }
  std::ofstream(dir / "Empty.m4a").close();
  ASSERT_EQ(::mkfifo((dir / "Pipe.m4a").c_str(), 0600), 0);
  fs::create_directories(dir / "Folder.m4a");

  const struct {
    const char* name;
    const char* reason;  // a part of the message
  } cases[] = {
      {"Cut.m4a", ""},
      {"Huge.m4a", ""},
      {"Wave.m4a", "it cannot be read as an MP4 or M4A file"},
      {"Empty.m4a", "it cannot be read as an MP4 or M4A file"},
      {"Pipe.m4a", "it is not a regular file"},
      {"Folder.m4a", "it is not a regular file"},
      {"Missing.m4a", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decodeCompressedAudio(
          dir / c.name, [](const AudioFileFormat&) {}, [](const float* const*, int64_t) {});
      ADD_FAILURE() << "decoded";
    } catch (const AudioFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }

  // Through the import: the error reaches the caller, the copy stays (as any
  // copy made before a failure does) and no decoded file is left.
  const fs::path song = dir / "Song";
  fs::create_directories(song);
  EXPECT_THROW(AudioImport::copyIntoSong({dir / "Cut.m4a"}, song), AudioFileError);
  EXPECT_TRUE(fs::exists(song / "Cut.m4a"));
  EXPECT_EQ(std::distance(fs::directory_iterator(song), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tavrin
