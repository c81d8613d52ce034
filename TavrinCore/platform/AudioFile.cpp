#include "TavrinCore/platform/AudioFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "TavrinCore/platform/FileNames.h"
#include "TavrinCore/platform/Texts.h"

namespace tavrin {

namespace T = texts::platform;

namespace {

// libsndfile's own limit on channels.
constexpr int64_t kMaxChannels = 1024;
constexpr double kMaxSampleRate = 1'536'000;

[[noreturn]] void failErrno() {
  throw AudioFileError(std::strerror(errno));
}

// Opens without blocking (a FIFO with no writer would hang a plain open) and
// keeps the descriptor only when it is a regular file.
int openRegular(const std::filesystem::path& file, int flags) {
  const int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    // Opening a FIFO for writing without a reader fails with ENXIO.
    if (errno == ENXIO) throw AudioFileError(T::kAudioNotRegularFile);
    failErrno();
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw AudioFileError(T::kAudioNotRegularFile);
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    failErrno();
  }
  return fd;
}

AudioContainer containerOf(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
      return AudioContainer::wav;
    case SF_FORMAT_AIFF:
      return AudioContainer::aiff;
    case SF_FORMAT_CAF:
      return AudioContainer::caf;
    case SF_FORMAT_FLAC:
      return AudioContainer::flac;
    case SF_FORMAT_MPEG:
      return AudioContainer::mp3;
    default:
      return AudioContainer::other;
  }
}

AudioSampleFormat sampleFormatOf(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return AudioSampleFormat::pcm8;
    case SF_FORMAT_PCM_16:
      return AudioSampleFormat::pcm16;
    case SF_FORMAT_PCM_24:
      return AudioSampleFormat::pcm24;
    case SF_FORMAT_PCM_32:
      return AudioSampleFormat::pcm32;
    case SF_FORMAT_FLOAT:
      return AudioSampleFormat::float32;
    case SF_FORMAT_DOUBLE:
      return AudioSampleFormat::float64;
    default:
      return AudioSampleFormat::other;
  }
}

int majorFormat(AudioContainer container) {
  switch (container) {
    case AudioContainer::wav:
      return SF_FORMAT_WAV | SF_ENDIAN_LITTLE;
    case AudioContainer::aiff:
      return SF_FORMAT_AIFF | SF_ENDIAN_FILE;
    case AudioContainer::caf:
      return SF_FORMAT_CAF | SF_ENDIAN_LITTLE;
    case AudioContainer::flac:
      return SF_FORMAT_FLAC;
    case AudioContainer::mp3:
      return SF_FORMAT_MPEG;
    case AudioContainer::wavOrRF64:
      return SF_FORMAT_RF64 | SF_ENDIAN_LITTLE;
    case AudioContainer::m4a:
    case AudioContainer::other:
      break;
  }
  return 0;
}

int subFormat(AudioSampleFormat format) {
  switch (format) {
    case AudioSampleFormat::pcm8:
      return SF_FORMAT_PCM_S8;
    case AudioSampleFormat::pcm16:
      return SF_FORMAT_PCM_16;
    case AudioSampleFormat::pcm24:
      return SF_FORMAT_PCM_24;
    case AudioSampleFormat::pcm32:
      return SF_FORMAT_PCM_32;
    case AudioSampleFormat::float32:
      return SF_FORMAT_FLOAT;
    case AudioSampleFormat::float64:
      return SF_FORMAT_DOUBLE;
    case AudioSampleFormat::other:
      break;
  }
  return 0;
}

// An open file: the descriptor is ours, libsndfile only borrows it.
struct OpenFile {
  int fd = -1;
  SNDFILE* file = nullptr;
  SF_INFO info{};

  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { closeQuietly(); }

  void closeQuietly() {
    if (file) sf_close(file);
    if (fd >= 0) ::close(fd);
    file = nullptr;
    fd = -1;
  }
};

void openForReading(OpenFile& open, const std::filesystem::path& path) {
  open.fd = openRegular(path, O_RDONLY);
  open.file = sf_open_fd(open.fd, SFM_READ, &open.info, SF_FALSE);
  if (!open.file) throw AudioFileError(sf_strerror(nullptr));
  const SF_INFO& info = open.info;
  if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1)
    throw AudioFileError(
        fmt::format(fmt::runtime(T::kAudioBadShape), info.channels, info.samplerate));
  // A stream whose length the decoder cannot tell (libsndfile reports the
  // largest count) must not be taken for a file of that many frames.
  if (info.frames < 0 || info.frames == SF_COUNT_MAX) throw AudioFileError(T::kAudioNoFrameCount);
}

AudioFileFormat formatOf(const SF_INFO& info) {
  return {containerOf(info.format), sampleFormatOf(info.format),
          static_cast<double>(info.samplerate), static_cast<int64_t>(info.channels),
          static_cast<int64_t>(info.frames)};
}

}  // namespace

std::optional<AudioContainer> audioContainerForExtension(const std::filesystem::path& file) {
  const std::string ext = lowerExtension(file);
  if (ext == "wav" || ext == "wave") return AudioContainer::wav;
  if (ext == "aif" || ext == "aiff" || ext == "aifc") return AudioContainer::aiff;
  if (ext == "caf") return AudioContainer::caf;
  if (ext == "flac") return AudioContainer::flac;
  return std::nullopt;
}

AudioFileFormat probeAudioFormat(const std::filesystem::path& file) {
  OpenFile open;
  openForReading(open, file);
  return formatOf(open.info);
}

// ---- Reading ----

struct AudioFileReader::State {
  OpenFile open;
  AudioFileFormat format;
  int64_t chunk = 0;
  int64_t cursor = 0;  // the frame libsndfile reads next
  std::vector<float> scratch;
};

AudioFileReader::AudioFileReader(const std::filesystem::path& file, int64_t framesPerChunk)
    : state_(std::make_unique<State>()) {
  openForReading(state_->open, file);
  state_->format = formatOf(state_->open.info);
  state_->chunk = std::clamp<int64_t>(framesPerChunk, 1, 1 << 20);
  state_->scratch.resize(static_cast<size_t>(state_->chunk * state_->format.channels));
}

AudioFileReader::~AudioFileReader() = default;
AudioFileReader::AudioFileReader(AudioFileReader&&) noexcept = default;
AudioFileReader& AudioFileReader::operator=(AudioFileReader&&) noexcept = default;

const AudioFileFormat& AudioFileReader::format() const {
  return state_->format;
}

int64_t AudioFileReader::read(int64_t position, float* const* planes, int64_t frames) {
  State& s = *state_;
  if (position < 0 || frames <= 0 || position >= s.format.frames) return 0;
  frames = std::min(frames, s.format.frames - position);
  // Sequential reads (a stem playing on) need no seek.
  if (position != s.cursor) {
    if (sf_seek(s.open.file, position, SEEK_SET) != position) {
      s.cursor = -1;
      throw AudioFileError(sf_strerror(s.open.file));
    }
    s.cursor = position;
  }
  const auto channels = static_cast<size_t>(s.format.channels);
  int64_t done = 0;
  while (done < frames) {
    const int64_t want = std::min(s.chunk, frames - done);
    const sf_count_t got = sf_readf_float(s.open.file, s.scratch.data(), want);
    if (got < 0) {
      s.cursor = -1;
      throw AudioFileError(sf_strerror(s.open.file));
    }
    const float* in = s.scratch.data();
    if (channels == 2) {
      // Stereo stems are the common case: one pass, no strided inner loops.
      float* __restrict left = planes[0] + done;
      float* __restrict right = planes[1] + done;
      for (sf_count_t f = 0; f < got; ++f) {
        left[f] = in[2 * f];
        right[f] = in[2 * f + 1];
      }
    } else if (channels == 1) {
      std::copy_n(in, got, planes[0] + done);
    } else {
      for (size_t c = 0; c < channels; ++c) {
        float* out = planes[c] + done;
        for (sf_count_t f = 0; f < got; ++f) out[f] = in[static_cast<size_t>(f) * channels + c];
      }
    }
    done += got;
    s.cursor += got;
    if (got < want) {
      // The file stated more frames than it holds now (cut short on disk).
      s.cursor = -1;
      throw AudioFileError(T::kAudioShortRead);
    }
  }
  return done;
}

// ---- Writing ----

struct AudioFileWriter::State {
  OpenFile open;
  int64_t channels = 0;
  int64_t chunk = 4096;
  bool floatSamples = false;
  std::vector<int> scratch;
  std::vector<float> floatScratch;
};

AudioFileWriter::AudioFileWriter(const std::filesystem::path& file, AudioContainer container,
                                 AudioSampleFormat sampleFormat, double sampleRate,
                                 int64_t channels)
    : state_(std::make_unique<State>()) {
  if (!(sampleRate >= 1 && sampleRate <= kMaxSampleRate))
    throw AudioFileError(fmt::format(fmt::runtime(T::kAudioRateUnsupported), sampleRate));
  if (channels < 1 || channels > kMaxChannels)
    throw AudioFileError(fmt::format(fmt::runtime(T::kAudioChannelsUnsupported), channels));
  SF_INFO& info = state_->open.info;
  info.samplerate = static_cast<int>(std::lround(sampleRate));
  info.channels = static_cast<int>(channels);
  // MP3 has one encoding of its own, whatever sample format is asked for.
  const int sub =
      container == AudioContainer::mp3 ? SF_FORMAT_MPEG_LAYER_III : subFormat(sampleFormat);
  info.format = majorFormat(container) | sub;
  if (majorFormat(container) == 0 || sub == 0 || !sf_format_check(&info))
    throw AudioFileError(T::kAudioFormatUnsupported);

  // Not through a symbolic link: the file lands where it is named or nowhere.
  state_->open.fd = openRegular(file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
  state_->open.file = sf_open_fd(state_->open.fd, SFM_WRITE, &info, SF_FALSE);
  if (!state_->open.file) throw AudioFileError(sf_strerror(nullptr));
  // Float samples past full scale clip in integer files instead of wrapping.
  sf_command(state_->open.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // Written as plain WAVE unless it ends up too large for one.
  if (container == AudioContainer::wavOrRF64)
    sf_command(state_->open.file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  state_->channels = channels;
  state_->floatSamples =
      sampleFormat == AudioSampleFormat::float32 || sampleFormat == AudioSampleFormat::float64;
  if (state_->floatSamples)
    state_->floatScratch.resize(static_cast<size_t>(state_->chunk * channels));
  else
    state_->scratch.resize(static_cast<size_t>(state_->chunk * channels));
}

AudioFileWriter::~AudioFileWriter() = default;
AudioFileWriter::AudioFileWriter(AudioFileWriter&&) noexcept = default;
AudioFileWriter& AudioFileWriter::operator=(AudioFileWriter&&) noexcept = default;

void AudioFileWriter::writeInt24(const int32_t* interleaved, int64_t frames) {
  State& s = *state_;
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min(s.chunk, frames - done);
    const int32_t* in = interleaved + done * s.channels;
    sf_count_t written = 0;
    if (s.floatSamples) {
      // A 24-bit value over 2^23 is exact in a float.
      for (int64_t i = 0; i < n * s.channels; ++i)
        s.floatScratch[static_cast<size_t>(i)] =
            static_cast<float>(std::clamp<int32_t>(in[i], -8388608, 8388607)) / 8388608.0f;
      written = sf_writef_float(s.open.file, s.floatScratch.data(), n);
    } else {
      // libsndfile's integer interface holds a 24-bit value in the top bits.
      for (int64_t i = 0; i < n * s.channels; ++i)
        s.scratch[static_cast<size_t>(i)] = std::clamp<int32_t>(in[i], -8388608, 8388607) * 256;
      written = sf_writef_int(s.open.file, s.scratch.data(), n);
    }
    if (written != n) throw AudioFileError(sf_strerror(s.open.file));
    done += n;
  }
}

void AudioFileWriter::writeInt16(const int16_t* interleaved, int64_t frames) {
  if (frames <= 0) return;
  if (sf_writef_short(state_->open.file, interleaved, frames) != frames)
    throw AudioFileError(sf_strerror(state_->open.file));
}

void AudioFileWriter::writeInterleaved(const float* interleaved, int64_t frames) {
  if (frames <= 0) return;
  if (sf_writef_float(state_->open.file, interleaved, frames) != frames)
    throw AudioFileError(sf_strerror(state_->open.file));
}

void AudioFileWriter::writePlanes(const float* const* planes, int64_t frames) {
  State& s = *state_;
  if (s.floatScratch.empty()) s.floatScratch.resize(static_cast<size_t>(s.chunk * s.channels));
  const auto channels = static_cast<size_t>(s.channels);
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min(s.chunk, frames - done);
    float* out = s.floatScratch.data();
    for (int64_t f = 0; f < n; ++f)
      for (size_t c = 0; c < channels; ++c)
        out[static_cast<size_t>(f) * channels + c] = planes[c][done + f];
    if (sf_writef_float(s.open.file, out, n) != n) throw AudioFileError(sf_strerror(s.open.file));
    done += n;
  }
}

void AudioFileWriter::close() {
  OpenFile& open = state_->open;
  if (!open.file) return;
  const int status = sf_close(open.file);
  open.file = nullptr;
  const int closed = ::close(open.fd);
  const int saved = errno;
  open.fd = -1;
  if (status != 0) throw AudioFileError(sf_error_number(status));
  if (closed != 0) {
    errno = saved;
    failErrno();
  }
}

}  // namespace tavrin
