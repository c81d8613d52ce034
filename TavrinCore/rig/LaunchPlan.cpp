#include "TavrinCore/rig/LaunchPlan.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "TavrinCore/rig/OutputCodecs.h"
#include "TavrinCore/rig/Texts.h"
#include "TavrinCore/song/TrackMix.h"

namespace tavrin {

namespace T = texts::launch;

bool LaunchApplier::fileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void LaunchApplier::setGuide(bool, const std::optional<OutputRouting>&, double, GuideLead,
                             const std::optional<std::string>&) {}

namespace LaunchPlan {

namespace {

double clamped(double db, double low, double high) {
  if (std::isnan(db)) return 0.0;
  return std::clamp(db, low, high);
}

std::string lastComponent(const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

}  // namespace

double clampedKeyboardLevel(double db) {
  return clamped(db, -60.0, 6.0);
}
double clampedGuideLevel(double db) {
  return clamped(db, -60.0, 12.0);
}

std::string outputDeviceNotice(const std::string& name) {
  return fmt::format(fmt::runtime(T::kOutputNotice), name);
}

Outcome run(const LaunchSettings& s, LaunchApplier& applier,
            const std::function<void(const std::string&)>& log) {
  Outcome outcome;
  auto say = [&](const std::string& line) { log(line); };

  // 1. Theme.
  const DisplayTheme theme = displayTheme::named(s.displayTheme);
  applier.applyDisplayTheme(theme);
  say(fmt::format(fmt::runtime(T::kTheme), displayTheme::title(theme)));

  // 2. Quantization: a label no option has falls back to the bar.
  Quantization quantization = Quantization::bar();
  for (const auto& option : Quantization::options()) {
    if (option.label() == s.quantizationLabel) {
      quantization = option;
      break;
    }
  }
  applier.setQuantization(quantization);
  say(fmt::format(fmt::runtime(T::kQuantize), quantization.label()));

  // 3. Output device: a device that is not connected stays pinned.
  if (s.outputDeviceUID.empty()) {
    say(T::kOutputDefault);
  } else {
    applier.selectOutputDevice(s.outputDeviceUID);
    if (auto name = applier.outputDeviceName(s.outputDeviceUID)) {
      say(fmt::format(fmt::runtime(T::kOutputPinned), *name));
    } else {
      const std::string shown = s.outputDeviceName.empty() ? s.outputDeviceUID : s.outputDeviceName;
      say(fmt::format(fmt::runtime(T::kOutputMissing), shown));
      outcome.outputDeviceNotice = outputDeviceNotice(shown);
    }
  }

  // 4. IO buffer.
  if (s.ioBufferFrames >= 1) {
    applier.setIOBufferFrames(s.ioBufferFrames);
    say(fmt::format(fmt::runtime(T::kIOBuffer), s.ioBufferFrames));
  }

  // 5. Master gains, pair by pair.
  const auto gains = OutputPairGainsCodec::decode(s.outputPairGains);
  if (!gains.empty()) {
    for (const auto& [pair, db] : gains) applier.setOutputGain(db, pair);
    say(fmt::format(fmt::runtime(T::kMaster), masterGainsText(gains)));
  }

  // 6. Click: an unreadable text applies and logs nothing.
  if (auto click = ClickOutputCodec::decode(s.clickOutput)) {
    applier.setClickRouting(*click);
    say(fmt::format(fmt::runtime(T::kClick), routingLabel(*click)));
  }

  // 7. MIDI sync destination (0 asks for the virtual source only).
  {
    const auto name = applier.selectMIDISyncDestination(s.midiDestinationID);
    const std::string shown =
        name ? *name
        : s.midiDestinationID == 0
            ? std::string(T::kSyncToNone)
            : fmt::format(fmt::runtime(T::kSyncToMissing), s.midiDestinationID);
    say(fmt::format(fmt::runtime(T::kSyncTo), shown));
  }

  // 8. MIDI actions.
  if (s.midiActionsDestinationID != 0) {
    const auto name = applier.selectMIDIActionsDestination(s.midiActionsDestinationID,
                                                           s.midiActionsDestinationName);
    const std::string shown =
        name ? *name : fmt::format(fmt::runtime(T::kActionsMissing), s.midiActionsDestinationID);
    say(fmt::format(fmt::runtime(T::kActionsTo), shown));
  }

  // 9. MTC source.
  {
    const auto name = applier.selectMTCSource(s.midiSourceID);
    const std::string shown = name ? *name
                              : s.midiSourceID == 0
                                  ? std::string(T::kSyncFromNone)
                                  : fmt::format(fmt::runtime(T::kNotFound), s.midiSourceID);
    say(fmt::format(fmt::runtime(T::kSyncFrom), shown));
  }

  // 10. Keyboard sound: an unreadable output plays on outputs 1–2.
  const OutputRouting keyboardRouting =
      ClickOutputCodec::decode(s.keyboardSoundOutput).value_or(OutputRouting::deviceChannels(0, 2));
  const double keyboardLevel = clampedKeyboardLevel(s.keyboardSoundLevelDb);
  applier.setKeyboardSound(s.keyboardSound, keyboardRouting, keyboardLevel);

  // 11. Chord source, and the keyboard sound's line only with one.
  if (s.chordSourceID != 0) {
    const auto name = applier.selectChordSource(s.chordSourceID);
    say(fmt::format(fmt::runtime(T::kChordsFrom),
                    name ? *name : fmt::format(fmt::runtime(T::kNotFound), s.chordSourceID)));
    say(s.keyboardSound ? fmt::format(fmt::runtime(T::kKeyboardOn), routingLabel(keyboardRouting),
                                      keyboardLevel)
                        : std::string(T::kKeyboardOff));
  }

  // 12. Spoken guide.
  {
    const std::optional<OutputRouting> routing = GuideOutputCodec::decode(s.guideOutput);
    const GuideLead lead = guideLead::fromRawValue(s.guideLead).value_or(GuideLead::bar);
    const std::optional<std::string> voice =
        s.guideVoice.empty() ? std::nullopt : std::optional<std::string>(s.guideVoice);
    const double level = clampedGuideLevel(s.guideLevelDb);
    applier.setGuide(s.guide, routing, level, lead, voice);
    if (s.guide) {
      say(routing ? fmt::format(fmt::runtime(T::kGuideOut), routingLabel(*routing), level)
                  : fmt::format(fmt::runtime(T::kGuideWithClick), level));
    }
  }

  // 13. The last setlist.
  if (!s.reopenLastSetlist) {
    say(T::kStartEmpty);
  } else if (!applier.hasOpenSetlist() && !s.setlistPath.empty() &&
             applier.fileExists(s.setlistPath)) {
    try {
      applier.openSetlist(s.setlistPath);
      say(fmt::format(fmt::runtime(T::kSetlist), lastComponent(s.setlistPath)));
      if (s.rigFromSetlist) say(T::kRigFromSetlist);
      for (const auto& missing : s.rigMissing)
        say(fmt::format(fmt::runtime(T::kRigMissing), missing));
      outcome.setlistReopened = true;
    } catch (const std::exception& error) {
      say(fmt::format(fmt::runtime(T::kSetlist), error.what()));
    }
  }

  // 14. Rig link. The passphrase itself is never logged.
  if (s.rigLinkEnabled) {
    applier.startRigLink(s.rigName, s.rigPort, s.rigAllowRemote, s.rigPassphrase);
    say(fmt::format(fmt::runtime(T::kRigLink), s.rigName, s.rigPort,
                    s.rigAllowRemote ? T::kOn : T::kOff,
                    s.rigPassphrase.empty() ? T::kPassphraseNone : T::kPassphraseSet));
  }

  // 15. Stem folder, only when nothing else was opened.
  if (s.reopenLastSetlist && !applier.hasOpenSetlist() && !applier.hasSong() &&
      !s.stemFolder.empty() && applier.fileExists(s.stemFolder)) {
    try {
      applier.loadStemFolder(s.stemFolder);
      say(fmt::format(fmt::runtime(T::kLoaded), s.stemFolder));
      if (s.autoplay) applier.startAutoplay();
      outcome.stemFolderLoaded = true;
    } catch (const std::exception& error) {
      say(fmt::format(fmt::runtime(T::kLoadFailed), error.what()));
    }
  }
  return outcome;
}

}  // namespace LaunchPlan

}  // namespace tavrin
