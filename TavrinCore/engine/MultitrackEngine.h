#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/engine/EngineArming.h"
#include "TavrinCore/engine/EngineContext.h"
#include "TavrinCore/engine/EngineCrossfade.h"
#include "TavrinCore/engine/EngineDevice.h"
#include "TavrinCore/engine/EngineDiagnostics.h"
#include "TavrinCore/engine/EngineDocuments.h"
#include "TavrinCore/engine/EngineGraph.h"
#include "TavrinCore/engine/EngineLoops.h"
#include "TavrinCore/engine/EngineMix.h"
#include "TavrinCore/engine/EnginePoll.h"
#include "TavrinCore/engine/EngineRig.h"
#include "TavrinCore/engine/EngineSetlist.h"
#include "TavrinCore/engine/EngineSettings.h"
#include "TavrinCore/engine/EngineSongs.h"
#include "TavrinCore/engine/EngineStage.h"
#include "TavrinCore/engine/EngineSync.h"
#include "TavrinCore/engine/EngineTiming.h"
#include "TavrinCore/engine/EngineTransport.h"
#include "TavrinCore/engine/EngineUndo.h"
#include "TavrinCore/engine/EngineWarp.h"

namespace tavrin {

// The one engine of the application: it owns the renderer, the song on stage
// and the show, and tells the band where they are. It is thin: one shared
// context (stored values, log, renderer, streamer) and one collaborator per
// concern, reached through the accessors below. Made only through create();
// every callback it hands out holds it weakly, so a released engine is never
// called back. Main thread only, like every operation here.
class MultitrackEngine : public std::enable_shared_from_this<MultitrackEngine> {
 public:
  static constexpr double pollInterval = EnginePoll::pollInterval;

  using Options = EngineOptions;

  // Builds the engine, logs what it had to go without, and starts the poll
  // timer on `queue`. The audio graph is not started here.
  static std::shared_ptr<MultitrackEngine> create(const HostClock& clock, MainQueue& queue,
                                                  Options options = {});
  ~MultitrackEngine();
  MultitrackEngine(const MultitrackEngine&) = delete;
  MultitrackEngine& operator=(const MultitrackEngine&) = delete;

  const EngineState& state() const { return context_.state; }
  EngineContext& context() { return context_; }
  TransportRenderer& renderer() { return *context_.renderer; }

  void appendLog(const std::string& message) { context_.appendLog(message); }
  const std::vector<std::string>& log() const { return context_.log.lines(); }

  EngineDevice& device() { return device_; }
  EngineGraph& graph() { return graph_; }
  EngineSettings& settings() { return settings_; }
  EnginePoll& poller() { return poll_; }
  EngineArming& arming() { return arming_; }
  EngineTransport& transport() { return transport_; }
  EngineLoops& loops() { return loops_; }
  EngineSetlist& setlist() { return setlist_; }
  EngineCrossfade& crossfade() { return crossfade_; }
  EngineMix& mix() { return mix_; }
  EngineRig& rig() { return rig_; }
  EngineWarp& warp() { return warp_; }
  EngineSync& sync() { return sync_; }
  EngineStage& stage() { return stage_; }
  EngineSongs& songs() { return songs_; }
  EngineTiming& timing() { return timing_; }
  EngineUndo& undo() { return undo_; }
  EngineDiagnostics& diagnostics() { return diagnostics_; }
  EngineDocuments& documents() { return documents_; }

 private:
  MultitrackEngine(const HostClock& clock, MainQueue& queue, Options options);
  void start();
  // Stops what runs on other threads before the renderer goes: the poll
  // timer, the graph (no callback runs the renderer afterwards), the reader.
  void teardown();

  EngineContext context_;
  EngineDevice device_{*this, context_};
  EngineGraph graph_{*this, context_};
  EngineSettings settings_{*this, context_};
  EnginePoll poll_{*this, context_};
  EngineArming arming_{*this, context_};
  EngineTransport transport_{*this, context_};
  EngineLoops loops_{*this, context_};
  EngineSetlist setlist_{*this, context_};
  EngineCrossfade crossfade_{*this, context_};
  EngineMix mix_{*this, context_};
  EngineRig rig_{*this, context_};
  EngineWarp warp_{*this, context_};
  EngineSync sync_{*this, context_};
  EngineStage stage_{*this, context_};
  EngineSongs songs_{*this, context_};
  EngineTiming timing_{*this, context_};
  EngineUndo undo_{*this, context_};
  EngineDiagnostics diagnostics_{*this, context_};
  EngineDocuments documents_{*this, context_};
};

}  // namespace tavrin
