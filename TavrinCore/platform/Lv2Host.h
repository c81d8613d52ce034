#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::lv2 {

// The plug-in effects installed on this computer and their live instances,
// through the LV2 host library. Plug-ins are found only on the search path
// set here, which defaults to the system's LV2 folders; document folders
// never join it (a show folder must not bring code that runs in the audio
// callback).

// The system's LV2 folders, in search order.
std::string systemSearchPath();
// Replaces the search path; takes effect for lookups made afterwards. Only
// the host program and its tests set it.
void setSearchPath(std::string path);

struct PluginInfo {
  std::string uri;
  std::string name;        // doap:name
  std::string maintainer;  // the maintainer's (or project's) name, may be empty
  std::string className;   // "Reverb Plugin", "Delay Plugin" ...
  int audioInputs = 0;
  int audioOutputs = 0;
  bool eventInput = false;  // takes MIDI or other events
  bool instrument = false;
  bool hasUI = false;
  bool reportsLatency = false;
};

// An effect compiled into this program. It runs through the same plug-in
// interface as the installed ones (the run shim calls it like any other), so
// a unit cannot tell the two apart; no file on any path is loaded for it.
class BuiltInEffect {
 public:
  virtual ~BuiltInEffect() = default;
  // Ports are numbered as the plug-in's port list gives them.
  virtual void connect(uint32_t port, float* data) noexcept = 0;
  // Off the audio thread: clears the signal state.
  virtual void activate() noexcept = 0;
  // Audio thread: no allocation, no locks.
  virtual void run(uint32_t frames) noexcept = 0;
};

struct BuiltInPort {
  enum class Kind { audioIn, audioOut, controlIn };
  Kind kind = Kind::audioIn;
  std::string symbol;
  float defaultValue = 0.0f;
  float minimum = 0.0f;
  float maximum = 0.0f;
};

struct BuiltInPlugin {
  PluginInfo info;  // audio port counts are taken from `ports`
  std::vector<BuiltInPort> ports;
  // Makes a fresh instance at a sample rate (off the audio thread).
  std::function<std::unique_ptr<BuiltInEffect>(double sampleRate)> make;
};

// Makes a built-in effect known under its URI, after the installed plug-ins.
// Adding the same URI again replaces the earlier one.
void addBuiltIn(BuiltInPlugin plugin);

// Every plug-in on the search path, in the library's order, then the
// built-in effects.
std::vector<PluginInfo> plugins();
std::optional<PluginInfo> plugin(const std::string& uri);

// One saved value of a plug-in's own state.
struct StateValue {
  std::string key;   // URI
  std::string type;  // URI of the value's type
  uint32_t flags = 0;
  std::string value;
  bool operator==(const StateValue&) const = default;
};

// A running plug-in. Created, activated, restored and freed off the audio
// thread; only the run shim (TavrinStretch/PluginRun.h) touches it there,
// through runDescriptor()/runHandle() and the audio port indices.
class Instance {
 public:
  struct ControlPort {
    uint32_t index = 0;
    std::string symbol;
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
  };

  // Throws std::runtime_error with the library's reason when the plug-in
  // cannot be instantiated. `maxBlock` frames at most per run.
  static std::unique_ptr<Instance> create(const std::string& uri, double sampleRate,
                                          uint32_t maxBlock);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const void* runDescriptor() const;
  void* runHandle() const;
  uint32_t audioIn(int channel) const { return audioIn_[static_cast<size_t>(channel)]; }
  uint32_t audioOut(int channel) const { return audioOut_[static_cast<size_t>(channel)]; }
  bool inPlaceBroken() const { return inPlaceBroken_; }

  // Input controls and the buffers the plug-in reads them from. Values are
  // copied in by the caller between runs (the audio thread's copy).
  const std::vector<ControlPort>& controls() const { return controls_; }
  float* controlValues() { return controlValues_.data(); }
  // The latency the plug-in reports through its latency port after a run,
  // in frames (0 without such a port).
  double reportedLatency() const;
  // Atom output buffers are reset to their full capacity before every run,
  // as the plug-ins expect. Audio thread.
  void prepareRun() noexcept;

  void activate();
  void deactivate();
  // Runs on silent scratch buffers (off the audio thread): used once after
  // creation so that a plug-in that reports latency has reported it.
  void runSilent(uint32_t frames);

  // The plug-in's own state (LV2 State); empty when it keeps none.
  std::vector<StateValue> saveState();
  // False when the plug-in has no state interface or refused the values.
  bool restoreState(const std::vector<StateValue>& values);

 private:
  Instance() = default;
  static std::unique_ptr<Instance> createBuiltIn(std::unique_ptr<Instance> self,
                                                 const BuiltInPlugin& plugin, double sampleRate);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint32_t audioIn_[2] = {0, 0};
  uint32_t audioOut_[2] = {0, 0};
  bool inPlaceBroken_ = false;
  std::vector<ControlPort> controls_;
  std::vector<float> controlValues_;
  std::vector<float> outputValues_;
  int64_t latencyPort_ = -1;  // index into outputValues_
};

}  // namespace tavrin::lv2
