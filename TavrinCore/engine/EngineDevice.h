#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// The output device: its facts, the IO buffer size the user asked for.
class EngineDevice : public EngineCollaborator {
 public:
  EngineDevice(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Reads the output device's rate, rates, name and IO buffer size.
  void refreshDeviceInfo();
  // A different value asks the device for that IO buffer size.
  void setPreferredIOBufferFrames(std::optional<int64_t> frames);
  void applyPreferredIOBuffer();
};

}  // namespace tavrin
