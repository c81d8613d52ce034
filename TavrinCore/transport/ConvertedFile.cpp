#include <unistd.h>

#include <atomic>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/SampleRateConverter.h"
#include "TavrinCore/platform/StableHash.h"
#include "TavrinCore/song/SongFile.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/Texts.h"

namespace tavrin {

namespace {

namespace T = texts::transport;

constexpr int64_t kInputFrames = 32768;
constexpr int64_t kOutputFrames = 65536;

std::atomic<int64_t> partialCounter{0};

struct Planes {
  Planes(int64_t channels, int64_t frames)
      : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames))) {
    for (auto& plane : data) pointers.push_back(plane.data());
  }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

// Removes the partial file unless the conversion completed.
struct PartialFile {
  std::filesystem::path path;
  bool keep = false;
  ~PartialFile() {
    std::error_code ignored;
    if (!keep) std::filesystem::remove(path, ignored);
  }
};

}  // namespace

std::filesystem::path StemStreamer::convertedFile(const std::filesystem::path& source, double rate,
                                                  const std::filesystem::path& folder,
                                                  const std::function<void(double)>& progress) {
  AudioFileReader reader(source, kInputFrames);
  const AudioFileFormat format = reader.format();
  const int64_t channels = format.channels;
  // Truncated toward zero in the name and the message alike.
  const std::string wholeRate =
      std::isfinite(rate) ? fmt::format("{}", static_cast<int64_t>(std::trunc(rate))) : "0";
  const std::string sourceName = source.filename().string();
  std::unique_ptr<SampleRateConverter> converter;
  try {
    if (!std::isfinite(rate) || rate < 1) throw Error("rate");
    converter =
        std::make_unique<SampleRateConverter>(format.sampleRate, rate, static_cast<int>(channels));
  } catch (const Error&) {
    throw SongFile::LoadError(fmt::format(fmt::runtime(T::kCannotConvert), sourceName, wholeRate));
  }

  const std::string name =
      source.stem().string() + "-" + wholeRate + "-" + fileVersionHash(source) + ".caf";
  const std::filesystem::path target = folder / name;
  std::error_code error;
  if (std::filesystem::exists(target, error)) return target;

  // Written under a name of its own and renamed only when complete, so a
  // conversion cut short never stands at the name that is reused unchecked.
  PartialFile partial{
      folder / fmt::format(".{}.{}-{}.partial", name, ::getpid(), partialCounter.fetch_add(1))};
  AudioFileWriter writer(partial.path, AudioContainer::caf, AudioSampleFormat::float32, rate,
                         channels);
  Planes in(channels, kInputFrames);
  Planes out(channels, kOutputFrames);
  int64_t position = 0;
  for (;;) {
    const int64_t got = reader.read(position, in.pointers.data(), kInputFrames);
    if (got <= 0) break;
    position += got;
    int64_t offset = 0;
    while (offset < got) {
      std::vector<const float*> from;
      for (auto* p : in.pointers) from.push_back(p + offset);
      int64_t consumed = 0;
      const int64_t made = converter->process(from.data(), got - offset, consumed,
                                              out.pointers.data(), kOutputFrames);
      if (made > 0) writer.writePlanes(out.pointers.data(), made);
      offset += consumed;
      if (consumed == 0 && made == 0) break;
    }
    if (progress)
      progress(static_cast<double>(position) /
               static_cast<double>(std::max<int64_t>(format.frames, 1)));
  }
  for (;;) {
    int64_t consumed = 0;
    const int64_t made =
        converter->process(nullptr, 0, consumed, out.pointers.data(), kOutputFrames);
    if (made <= 0) break;
    writer.writePlanes(out.pointers.data(), made);
  }
  writer.close();
  std::filesystem::rename(partial.path, target);
  partial.keep = true;
  return target;
}

}  // namespace tavrin
