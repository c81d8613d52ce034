#include "TavrinCore/mapping/RemoteCommands.h"

#include <gtest/gtest.h>

namespace tavrin {

namespace {

using K = RemoteAction::Kind;

RemoteAction remote(std::string id, std::optional<int64_t> number = std::nullopt) {
  RemoteAction a;
  a.kind = K::command;
  a.id = std::move(id);
  a.count = number;
  return a;
}

}  // namespace

TEST(RemoteCommands, Gate) {
  const CommandTable& table = CommandTable::all();
  struct Case {
    const char* name;
    RemoteAction action;
    std::optional<CommandInvocation> invocation;
  };
  const Case cases[] = {
      {"stage command", remote("transport.toggle-play"),
       CommandInvocation("transport.toggle-play")},
      {"number 1 presses", remote("transport.toggle-play", 1),
       CommandInvocation("transport.toggle-play")},
      {"number 0 is a release", remote("transport.toggle-play", 0), std::nullopt},
      {"integer command with a number", remote("setlist.select", 3),
       CommandInvocation("setlist.select", CommandArgument::ofInt(3))},
      {"integer command without", remote("setlist.select"), std::nullopt},
      {"quit", remote("app.quit"), std::nullopt},
      {"performance view", remote("view.performance"), std::nullopt},
      {"go to position", remote("transport.go-to-position"), std::nullopt},
      {"unknown id", remote("no.such-command"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RemoteCommands::invocation(c.action, table), c.invocation);
  }
  for (const auto& command : table.commands()) {
    if (command.id.rawValue.rfind("app.", 0) == 0) {
      EXPECT_FALSE(RemoteCommands::allows(command.id));
    }
  }

  RemoteAction next;
  next.kind = K::nextSong;
  EXPECT_EQ(RemoteCommands::invocation(next, table), CommandInvocation("setlist.next"));
  RemoteAction vamp;
  vamp.kind = K::vampCount;
  EXPECT_EQ(RemoteCommands::command(vamp),
            CommandInvocation("mode.vamp-count", CommandArgument::ofInt(0)));
}

TEST(RemoteCommands, PerformsOnTheMIDIRouteAndNeverInsideOne) {
  CommandDispatcher dispatcher{CommandTable::all()};
  CommandState state;
  state.hasSong = true;
  dispatcher.state = [&state] { return std::make_shared<const CommandState>(state); };
  std::vector<std::optional<CommandDispatcher::Route>> routes;
  std::vector<RemoteAction> toEngine;
  auto engine = [&](const RemoteAction& a) { toEngine.push_back(a); };
  bool nested = true;
  dispatcher.bind("transport.toggle-play", [&](const auto&) {
    routes.push_back(dispatcher.activeRoute());
    // A remote command arriving while a MIDI-routed command runs is refused.
    nested = RemoteCommands::perform(dispatcher, remote("transport.stop"), engine);
  });
  bool ran = RemoteCommands::perform(dispatcher, remote("transport.toggle-play"), engine);
  ASSERT_TRUE(ran);
  EXPECT_EQ(routes,
            (std::vector<std::optional<CommandDispatcher::Route>>{CommandDispatcher::Route::midi}));
  EXPECT_FALSE(nested);
  EXPECT_FALSE(RemoteCommands::perform(dispatcher, remote("app.quit"), engine));
  EXPECT_FALSE(RemoteCommands::perform(dispatcher, remote("transport.toggle-play", 0), engine));
  RemoteAction play;
  play.kind = K::play;
  EXPECT_TRUE(RemoteCommands::perform(dispatcher, play, engine));
  EXPECT_EQ(toEngine, std::vector<RemoteAction>{play});
}

TEST(FinderTarget, Spellings) {
  using FT = FinderTarget;
  struct Case {
    const char* text;
    std::optional<FT> target;
  };
  const Case cases[] = {
      {"folder", FT::songFolder()},
      {"Folder", std::nullopt},
      {" folder", std::nullopt},
      {"song:", std::nullopt},
      {"song:a:b/c.wav", FT::songFile("a:b/c.wav")},
      {"entry:", std::nullopt},
      {"entry:-1", std::nullopt},
      {"entry:x", std::nullopt},
      {"entry:0", FT::entryFolder(0)},
      {"entry:99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FT::fromSpelling(c.text), c.target);
    if (c.target) {
      EXPECT_EQ(c.target->spelling(), c.text);
    }
  }
  EXPECT_EQ(FT::menuTitle("/x/Kick.wav"), "Show \u201CKick.wav\u201D in File Manager");
  EXPECT_EQ(FT::menuTitle(std::nullopt), "Show in File Manager (no file)");
}

}  // namespace tavrin

namespace tavrin {

TEST(FinderTarget, LocationsToReveal) {
  using FT = FinderTarget;
  namespace fs = std::filesystem;
  std::vector<SetlistEntry> entries(2);
  entries[0].path = "Songs/Opener/Opener.zuvoror";
  entries[1].path = "/elsewhere/Closer";
  const fs::path show = "/shows/Tour/Tour.show";
  const fs::path song = "/shows/Tour/Songs/Opener";
  struct Case {
    const char* name;
    FT target;
    std::optional<fs::path> songFolder;
    std::optional<fs::path> setlist;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"relative file", FT::songFile("Audio/Kick.wav"), song, show, song / "Audio/Kick.wav"},
      {"relative file without a song", FT::songFile("Audio/Kick.wav"), std::nullopt, show,
       std::nullopt},
      {"absolute file", FT::songFile("/samples/Kick.wav"), std::nullopt, show,
       fs::path("/samples/Kick.wav")},
      {"climbing out of the song", FT::songFile("Audio/../../../secret"), song, show, std::nullopt},
      {"entry naming a song file", FT::entryFolder(0), song, show,
       fs::path("/shows/Tour/Songs/Opener")},
      {"entry naming a folder", FT::entryFolder(1), song, show, fs::path("/elsewhere/Closer")},
      {"entry past the end", FT::entryFolder(2), song, show, std::nullopt},
      {"entry without a setlist file", FT::entryFolder(0), song, std::nullopt, std::nullopt},
      {"song folder", FT::songFolder(), song, show, song},
      {"no song folder", FT::songFolder(), std::nullopt, show, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.target.url(c.songFolder, c.setlist, entries), c.expected);
  }
}

TEST(FinderTarget, AudioPathOfTracksAndRegions) {
  Track track;
  track.audio.path = "Audio/Bass.wav";
  AudioRegion own;
  own.id = Uuid::random();
  own.file = AudioFileRef{"Audio/Bass take 2.wav", 48000, 10, 1};
  AudioRegion plain;
  plain.id = Uuid::random();
  track.regions = {own, plain};
  EXPECT_EQ(FinderTarget::audioPath(track, own.id), "Audio/Bass take 2.wav");
  EXPECT_EQ(FinderTarget::audioPath(track, plain.id), "Audio/Bass.wav");
  EXPECT_EQ(FinderTarget::audioPath(track, std::nullopt), "Audio/Bass.wav");
  track.audio.path.clear();
  EXPECT_EQ(FinderTarget::audioPath(track, plain.id), std::nullopt);
}

}  // namespace tavrin
