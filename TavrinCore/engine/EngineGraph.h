#pragma once

#include <cstdint>
#include <memory>

#include "TavrinCore/engine/AudioGraph.h"
#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// The engine's audio graph: the renderer's procedure on the output, the
// output's channel facts, and the offline stand-in for a device.
class EngineGraph : public EngineCollaborator {
 public:
  EngineGraph(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Renders through an offline graph of this rate and channel count instead
  // of a device; the graph starts with the first play.
  void useOfflineOutput(double sampleRate, int64_t channels);
  // Starts the graph when it is not running: output rate, channel facts and
  // the renderer's procedure. Throws Error when no output can be opened.
  void startEngine();
  bool isEngineRunning() const { return engineRunning_; }
  // The graph's procedure, for the offline device or a test standing in for
  // one; null before the graph starts.
  AudioGraph* audioGraph() { return graph_.get(); }
  // Drops the graph: no callback runs the renderer afterwards.
  void teardown();
  // Stops the output: no callback runs the renderer until startEngine().
  // The offline graph object stays, so whatever drives it keeps its handle.
  void stopAudio() { engineRunning_ = false; }

 private:
  std::unique_ptr<AudioGraph> graph_;
  bool engineRunning_ = false;
};

}  // namespace tavrin
