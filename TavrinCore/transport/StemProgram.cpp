#include "TavrinCore/transport/StemProgram.h"

namespace tavrin {

StemProgram::StemProgram(int64_t id, std::vector<StemSource> sources)
    : StemProgram(id, sources.size()) {
  sources_ = std::make_shared<const std::vector<StemSource>>(std::move(sources));
}

StemProgram::StemProgram(int64_t id, size_t tracks)
    : id(id), sources_(std::make_shared<const std::vector<StemSource>>()) {
  for (size_t i = 0; i < tracks; ++i) {
    gains.push_back(std::make_unique<AtomicFloat>(1.0f));
    routing.push_back(std::make_unique<AtomicInt64>(2));
    peaks.push_back(std::make_unique<AtomicFloat>(0.0f));
    readAheads.push_back(std::make_unique<AtomicInt64>(0));
  }
}

}  // namespace tavrin
