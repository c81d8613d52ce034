#pragma once

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Tavrin/MainWindow.h"
#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/shell/CommandHub.h"
#include "TavrinCore/shell/ContentView.h"
#include "TavrinCore/shell/EngineShowFiles.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"
#include "engine/QuietDevices.h"
#include "guide/FakeSpeaker.h"
#include "shell/QtApp.h"
#include "support/TempDir.h"
#include "transport/RendererRig.h"
#include "transport/StemFiles.h"

namespace tavrin::test {

// Answers the hub's alerts and keeps what they said.
struct RecordingPrompts : app::HubPrompts {
  struct Shown {
    std::string message, informative;
    std::vector<std::string> buttons;
  };
  std::vector<Shown> shown;
  bool answer = true;

  void notice(const std::string& message, const std::string& informative) override {
    shown.push_back({message, informative, {"OK"}});
  }
  bool ask(const std::string& message, const std::string& informative, const std::string& confirm,
           const std::string& cancel) override {
    shown.push_back({message, informative, {confirm, cancel}});
    return answer;
  }
};

// The application in process: fresh settings and data folders, only the null
// device, the in-process MIDI system, the hub, the main window and its
// content with an engine rendering through an offline output the test pumps.
struct HubRig {
  static constexpr int64_t stemFrames = 96000;  // 2 s at 48 kHz

  TempDir dir;
  ManualHostClock clock{1'000'000'000};
  QuietDevices devices{clock};
  MainQueue queue{clock};
  LoopbackMIDISystem midi{clock};
  RecordingPrompts prompts;
  app::EngineShowFiles showFiles;
  std::unique_ptr<app::CommandHub> hub;
  std::unique_ptr<app::MainWindow> window;
  std::unique_ptr<app::ContentView> content;

  HubRig() {
    qtApp();
    setenv("TAVRIN_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("TAVRIN_DATA_HOME", (dir / "data").c_str(), 1);
    hub = std::make_unique<app::CommandHub>(queue, prompts, showFiles);
    window = std::make_unique<app::MainWindow>(*hub, clock, queue);
    hub->start(*window);
    EngineOptions options;
    options.timeOfDay = [] { return std::string("00:00:00.000"); };
    options.stageMessageSequence = 1000u;
    options.manualStemReader = true;
    options.midi = &midi;
    options.guideSpeaker = std::make_shared<FakeSpeaker>();
    options.guideSynchronous = true;
    content = std::make_unique<app::ContentView>(clock, queue, *hub, options);
    showFiles.engine = content->engine();
    content->engine()->graph().useOfflineOutput(kRate, 2);
  }

  ~HubRig() {
    content.reset();
    window.reset();
    hub.reset();
  }

  MultitrackEngine& engine() { return *content->engine(); }

  // A show of one song: one stereo pulse stem of 2 s, a bar of count-in.
  std::filesystem::path writeShow() {
    const auto show = dir / "Show";
    const auto songFolder = show / "Pulse";
    std::filesystem::create_directories(songFolder);
    writePulseFile(songFolder / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24, kRate, 2,
                   stemFrames, 0);
    Song song = Song::make(Uuid::random(), "Pulse");
    song.countInBars = 1;
    SongFile::save(song, songFolder / std::string(SongFile::defaultFileName));
    Setlist setlist;
    SetlistEntry entry;
    entry.path = "Pulse";
    setlist.entries = {entry};
    const auto file = show / SetlistFile::defaultFileName;
    SetlistFile::save(setlist, file);
    return file;
  }

  void showWindow() {
    window->show();
    QApplication::setActiveWindow(window.get());
    content->appear();
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& line : content->engine()->log())
      out.push_back(line.substr(line.find("] ") + 2));
    return out;
  }
};

}  // namespace tavrin::test
