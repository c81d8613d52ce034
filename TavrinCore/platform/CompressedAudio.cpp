#include "TavrinCore/platform/CompressedAudio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "TavrinCore/platform/Texts.h"

namespace tavrin {

namespace T = texts::platform;

namespace {

constexpr int64_t kMaxChannels = 64;
constexpr int kMaxSampleRate = 768'000;
constexpr int kIOBufferBytes = 64 * 1024;
// No song lasts this long; a file claiming or decoding to more is damaged or
// hostile, and its decoded copy would fill the disk.
constexpr int64_t kMaxHours = 6;
// The MP4 reader sizes its sample index and size tables from the counts the
// boxes declare, and a box with one fixed sample size declares any count
// without holding a byte of table: a few hundred bytes could ask for
// gigabytes. A six-hour AAC file at 96 kHz needs about 50 MB of index, so no
// single allocation libav makes for an import is allowed beyond this.
constexpr size_t kMaxLibavAllocation = 128 * 1024 * 1024;

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The descriptor is opened here and read through our own callbacks, so the
// name is never taken for a URL or a protocol ("concat:", "http:" …), and a
// FIFO or a device named like a song can never block the import.
struct Source {
  int fd = -1;
  ~Source() {
    if (fd >= 0) ::close(fd);
  }
};

void openRegular(Source& source, const std::filesystem::path& file) {
  source.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (source.fd < 0) throw AudioFileError(std::strerror(errno));
  struct stat st {};
  if (::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw AudioFileError(T::kAudioNotRegularFile);
  const int status = ::fcntl(source.fd, F_GETFL);
  if (status == -1 || ::fcntl(source.fd, F_SETFL, status & ~O_NONBLOCK) == -1)
    throw AudioFileError(std::strerror(errno));
}

int readPacket(void* opaque, uint8_t* buffer, int size) {
  const int fd = static_cast<Source*>(opaque)->fd;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, static_cast<size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t seekSource(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<Source*>(opaque)->fd;
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// Everything libav hands out, freed in the right order whatever throws.
struct Decoding {
  Source source;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;

  ~Decoding() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

[[noreturn]] void failNotMp4(int code) {
  throw AudioFileError(fmt::format(fmt::runtime(T::kAudioNotMp4), avError(code)));
}

[[noreturn]] void failDecode(int code) {
  throw AudioFileError(fmt::format(fmt::runtime(T::kAudioDecodeFailed), avError(code)));
}

// One decoded frame as float planes; `planes` already holds room for it.
void toPlanes(const AVFrame& frame, int64_t channels, std::vector<std::vector<float>>& planes) {
  const auto n = static_cast<size_t>(frame.nb_samples);
  const auto chans = static_cast<size_t>(channels);
  for (size_t c = 0; c < chans; ++c) {
    float* out = planes[c].data();
    for (size_t i = 0; i < n; ++i) {
      // Interleaved formats keep every channel in data[0].
      switch (frame.format) {
        case AV_SAMPLE_FMT_FLTP:
          out[i] = reinterpret_cast<const float*>(frame.extended_data[c])[i];
          break;
        case AV_SAMPLE_FMT_FLT:
          out[i] = reinterpret_cast<const float*>(frame.extended_data[0])[i * chans + c];
          break;
        case AV_SAMPLE_FMT_DBLP:
          out[i] = static_cast<float>(reinterpret_cast<const double*>(frame.extended_data[c])[i]);
          break;
        case AV_SAMPLE_FMT_DBL:
          out[i] = static_cast<float>(
              reinterpret_cast<const double*>(frame.extended_data[0])[i * chans + c]);
          break;
        case AV_SAMPLE_FMT_S16P:
          out[i] = reinterpret_cast<const int16_t*>(frame.extended_data[c])[i] / 32768.0f;
          break;
        case AV_SAMPLE_FMT_S16:
          out[i] =
              reinterpret_cast<const int16_t*>(frame.extended_data[0])[i * chans + c] / 32768.0f;
          break;
        case AV_SAMPLE_FMT_S32P:
          out[i] = static_cast<float>(reinterpret_cast<const int32_t*>(frame.extended_data[c])[i] /
                                      2147483648.0);
          break;
        case AV_SAMPLE_FMT_S32:
          out[i] = static_cast<float>(
              reinterpret_cast<const int32_t*>(frame.extended_data[0])[i * chans + c] /
              2147483648.0);
          break;
        default:
          failDecode(AVERROR_PATCHWELCOME);
      }
    }
  }
}

// libav speaks to stderr by default; every failure here reaches the caller
// as an AudioFileError with the reason instead. The allocation cap is
// process-wide: this file is the only user of libav.
void setUpLibav() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_QUIET);
    av_max_alloc(kMaxLibavAllocation);
  });
}

}  // namespace

AudioFileFormat decodeCompressedAudio(const std::filesystem::path& file,
                                      const DecodedAudioStart& start,
                                      const DecodedAudioBlock& block) {
  setUpLibav();
  Decoding d;
  openRegular(d.source, file);

  auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferBytes));
  if (!buffer) failNotMp4(AVERROR(ENOMEM));
  d.io = avio_alloc_context(buffer, kIOBufferBytes, 0, &d.source, readPacket, nullptr, seekSource);
  if (!d.io) {
    av_free(buffer);
    failNotMp4(AVERROR(ENOMEM));
  }
  d.format = avformat_alloc_context();
  if (!d.format) failNotMp4(AVERROR(ENOMEM));
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The MP4 reader only, never a format guessed from the bytes.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
  av_dict_set(&options, "codec_whitelist", "aac,alac", 0);
  const int opened = avformat_open_input(&d.format, nullptr, av_find_input_format("mp4"), &options);
  av_dict_free(&options);
  if (opened < 0) failNotMp4(opened);  // d.format is freed and nulled by the failed open

  const int streamIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (streamIndex < 0) throw AudioFileError(T::kAudioNoSound);
  const AVStream* stream = d.format->streams[streamIndex];
  const AVCodecID codecID = stream->codecpar->codec_id;
  if (codecID != AV_CODEC_ID_AAC && codecID != AV_CODEC_ID_ALAC)
    throw AudioFileError(T::kAudioCodecUnsupported);
  const AVCodec* codec = avcodec_find_decoder(codecID);
  if (!codec) throw AudioFileError(T::kAudioCodecUnsupported);
  d.codec = avcodec_alloc_context3(codec);
  if (!d.codec) failDecode(AVERROR(ENOMEM));
  int status = avcodec_parameters_to_context(d.codec, stream->codecpar);
  if (status < 0) failDecode(status);
  d.codec->pkt_timebase = stream->time_base;
  d.codec->thread_count = 1;
  status = avcodec_open2(d.codec, codec, nullptr);
  if (status < 0) failDecode(status);
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.packet || !d.frame) failDecode(AVERROR(ENOMEM));

  AudioFileFormat shape;
  shape.container = AudioContainer::m4a;
  shape.sampleFormat = AudioSampleFormat::float32;
  // The length the edit list gives: the decoder leaves out the priming at the
  // start itself, the padding after the last sample is cut here.
  std::optional<int64_t> length;
  int64_t maxFrames = 0;
  std::vector<std::vector<float>> planes;
  std::vector<float*> pointers;
  bool started = false;

  auto take = [&](const AVFrame& frame) {
    const int64_t channels = frame.ch_layout.nb_channels;
    const int rate = frame.sample_rate;
    if (!started) {
      if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > kMaxSampleRate)
        throw AudioFileError(fmt::format(fmt::runtime(T::kAudioBadShape), channels, rate));
      shape.sampleRate = rate;
      shape.channels = channels;
      planes.assign(static_cast<size_t>(channels), {});
      pointers.assign(static_cast<size_t>(channels), nullptr);
      maxFrames = kMaxHours * 3600 * rate;
      if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        length = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
      start(shape);
      started = true;
    } else if (channels != shape.channels || rate != static_cast<int>(shape.sampleRate)) {
      throw AudioFileError(T::kAudioShapeChanges);
    }
    int64_t frames = frame.nb_samples;
    if (length) frames = std::min(frames, *length - shape.frames);
    if (frames <= 0) return;
    if (frames > maxFrames - shape.frames)
      throw AudioFileError(fmt::format(fmt::runtime(T::kAudioTooLong), kMaxHours));
    for (size_t c = 0; c < planes.size(); ++c) {
      if (planes[c].size() < static_cast<size_t>(frame.nb_samples))
        planes[c].resize(static_cast<size_t>(frame.nb_samples));
      pointers[c] = planes[c].data();
    }
    toPlanes(frame, channels, planes);
    block(pointers.data(), frames);
    shape.frames += frames;
  };

  auto drain = [&] {
    for (;;) {
      const int got = avcodec_receive_frame(d.codec, d.frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      if (got < 0) failDecode(got);
      take(*d.frame);
      av_frame_unref(d.frame);
    }
  };

  for (;;) {
    const int read = av_read_frame(d.format, d.packet);
    if (read == AVERROR_EOF) break;
    if (read < 0) failDecode(read);
    if (d.packet->stream_index == streamIndex) {
      const int sent = avcodec_send_packet(d.codec, d.packet);
      av_packet_unref(d.packet);
      if (sent < 0) failDecode(sent);
      drain();
    } else {
      av_packet_unref(d.packet);
    }
  }
  status = avcodec_send_packet(d.codec, nullptr);
  if (status < 0 && status != AVERROR_EOF) failDecode(status);
  drain();
  if (!started || shape.frames == 0) throw AudioFileError(T::kAudioNoSound);
  return shape;
}

AudioFileFormat decodeCompressedAudioToCaf(const std::filesystem::path& file,
                                           const std::filesystem::path& caf) {
  std::optional<AudioFileWriter> writer;
  const AudioFileFormat decoded = decodeCompressedAudio(
      file,
      [&](const AudioFileFormat& format) {
        writer.emplace(caf, AudioContainer::caf, AudioSampleFormat::float32, format.sampleRate,
                       format.channels);
      },
      [&](const float* const* planes, int64_t frames) { writer->writePlanes(planes, frames); });
  writer->close();
  AudioFileFormat written = decoded;
  written.container = AudioContainer::caf;
  return written;
}

}  // namespace tavrin
