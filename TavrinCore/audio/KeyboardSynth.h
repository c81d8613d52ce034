#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "TavrinCore/midi/MIDINoteEvent.h"
#include "TavrinCore/realtime/AtomicFloat.h"
#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/realtime/SPSCRing.h"

namespace tavrin {

// The keyboard sound: a small polyphonic electric-piano-like synthesiser that
// lets a player hear the MIDI keyboard feeding chord entry. Producers (MIDI
// input, the engine's panic) push note events from any thread; the render
// callback applies them at the start of each block and adds the voices into
// its outputs. The engine switches it on and off through `gain` and chooses the
// outputs through `routing`.
class KeyboardSynth {
 public:
  static constexpr int maxVoices = 24;
  static constexpr int64_t staleNs = 500000000;
  static constexpr double voiceScale = 0.2;
  static constexpr double releaseSeconds = 0.08;
  static constexpr double attackSeconds = 0.002;
  static constexpr int64_t scratchFrames = 16384;
  static constexpr int64_t queueCapacity = 1024;

  struct Event {
    enum class Kind : uint8_t { on = 0, off = 1, allOff = 2, pedalDown = 3, pedalUp = 4 };
    // Raw values of 5 or more make no kind.
    static std::optional<Kind> kindFromRaw(uint8_t raw);

    Kind kind = Kind::on;
    uint8_t note = 0;
    uint8_t velocity = 0;
    int64_t hostNs = 0;

    Event() = default;
    Event(Kind kind, uint8_t note, uint8_t velocity, int64_t hostNs)
        : kind(kind), note(note), velocity(velocity), hostNs(hostNs) {}
    explicit Event(const MIDINoteEvent& event);

    bool operator==(const Event&) const = default;
  };

  struct Voice {
    bool active = false;
    int note = 0;
    bool keyDown = false;
    bool sustained = false;
    bool released = false;
    int64_t order = 0;
    int64_t k = 0;
    double phase = 0.0;
    double inc = 0.0;
    double vIdx = 0.0;
    double vAmp = 0.0;
    double tineLevel = 0.0;
    double attackFrames = 1.0;
    double eBody = 1.0, dBody = 1.0;
    double eTine = 1.0, dTine = 1.0;
    double eTineLevel = 1.0, dTineLevel = 1.0;
    double eFast = 1.0, dFast = 1.0;
    double eLong = 1.0, dLong = 1.0;
    double rel = 1.0, dRel = 1.0;
  };

  KeyboardSynth();
  KeyboardSynth(const KeyboardSynth&) = delete;
  KeyboardSynth& operator=(const KeyboardSynth&) = delete;

  // Any thread. False when the queue was full and an event was lost.
  bool push(const Event& event);
  bool push(const std::vector<MIDINoteEvent>& events);

  // Render thread: no allocation, no locks. Adds the sound of one block into
  // outputs[channel][offset …]. Blocks above 16,384 frames render their first
  // 16,384 frames only.
  void render(int64_t frames, double sampleRate, int64_t nowNs, float* const* outputs,
              int64_t channels, int64_t offset) noexcept;

  // The soft limiter on the synth's sum: untouched up to ±0.8, then a tanh knee
  // towards ±1.
  static float limit(float x) noexcept;

  // Linear output gain; 0 is off. Written by the engine, read once per block.
  AtomicFloat gain;
  // (first channel × 256) + code; code ≤ 1 one channel, else a pair.
  AtomicInt64 routing;
  AtomicInt64 notesPlayed;
  AtomicInt64 eventsDropped;
  AtomicInt64 voicesSounding;

  // Tests and diagnostics, render thread (or when the render thread is idle).
  const Voice& voice(int index) const { return voices_[static_cast<size_t>(index)]; }
  bool sustain() const { return sustain_; }

 private:
  void apply(const Event& event, double sampleRate, int64_t nowNs) noexcept;
  int allocateVoice() const noexcept;
  void startVoice(Voice& voice, int note, double velocity, double sampleRate) noexcept;
  void renderVoice(Voice& voice, float* out, int64_t frames) noexcept;
  void silenceAll() noexcept;

  SPSCRing<Event> events_;
  std::array<Voice, maxVoices> voices_;
  std::unique_ptr<float[]> scratch_;
  std::mutex producerLock_;
  bool sustain_ = false;
  int64_t nextOrder_ = 0;
  float previousGain_ = 0.0f;
  bool wide_;  // the processor runs AVX2
};

}  // namespace tavrin
