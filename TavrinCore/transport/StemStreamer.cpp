#include "TavrinCore/transport/StemStreamer.h"

#include <algorithm>

namespace tavrin {

StemStreamer::StemStreamer(double sampleRate)
    : sampleRate(sampleRate),
      ringCapacity(std::max<int64_t>(1, static_cast<int64_t>(sampleRate * 3.0))),
      stageState(0),
      chainState(0),
      liveSet(-1),
      retireState(0) {
  for (int i = 0; i < setCount; ++i) sets_[static_cast<size_t>(i)] = std::make_unique<StreamSet>(i);
}

std::shared_ptr<StemProgram> StemStreamer::addProgram(size_t tracks) {
  std::lock_guard<std::mutex> hold(lock_);
  auto program = std::make_shared<StemProgram>(nextProgramID_++, tracks);
  programs_.push_back(program);
  return program;
}

void StemStreamer::removeProgram(const StemProgram* program) {
  std::lock_guard<std::mutex> hold(lock_);
  std::erase_if(programs_, [&](const auto& p) { return p.get() == program; });
}

std::shared_ptr<StemProgram> StemStreamer::firstProgram() const {
  std::lock_guard<std::mutex> hold(lock_);
  return programs_.empty() ? nullptr : programs_.front();
}

void StemStreamer::offer(bool chain, int64_t stageID, int setIndex, int64_t songStartFrame,
                         const StemProgram* program, const TransportConfig* config) {
  StreamSet& s = set(setIndex);
  s.songStartFrame = songStartFrame;
  s.stageID = stageID;
  s.program = program;
  s.config = config;
  (chain ? chainState : stageState).store(stageWord(stageID, setIndex & 3));
}

}  // namespace tavrin
