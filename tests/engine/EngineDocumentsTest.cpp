#include <gtest/gtest.h>

#include <fstream>

#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/song/SongFile.h"
#include "engine/SongRig.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::SongRig;

NewSongSpec spec(const std::string& name) {
  NewSongSpec s;
  s.name = name;
  return s;
}

// A show folder "Gig" holding song folders "Song A" … of one short pulse stem
// each and its setlist file "Gig.zararureze" (entries relative, in order).
struct DocsRig : SongRig {
  fs::path show = dir / "Gig";
  fs::path setlistFile = show / "Gig.zararureze";

  fs::path songFolder(const fs::path& parent, const std::string& name, int k) {
    const fs::path folder = parent / name;
    fs::create_directories(folder);
    Song song = Song::make(Uuid::random(), name);
    song.tracks.push_back(TrackNode::track(
        Track::make(Uuid::random(), "Drums", SongRig::stem(folder, "drums.wav", k, 4800))));
    SongFile::save(song, folder / (name + ".zuvoror"));
    return folder;
  }

  void openShow(int songs) {
    fs::create_directories(show);
    Setlist setlist;
    setlist.name = "Gig";
    for (int i = 0; i < songs; ++i)
      setlist.entries.push_back(SetlistEntry::entry(
          songFolder(show, std::string("Song ") + static_cast<char>('A' + i), i), show,
          SongEnd::stop()));
    SetlistFile::save(setlist, setlistFile);
    engine->songs().loadSetlist(setlistFile);
  }

  EngineDocuments& docs() { return engine->documents(); }
  const Setlist& setlist() const { return *engine->state().setlist; }

  std::string refusal(const std::function<void()>& action) {
    try {
      action();
    } catch (const Error& error) {
      return error.what();
    }
    return "";
  }
};

// A new show: its setlist file named after the folder, a first song "Song 1"
// in a folder of its own, the entry relative; the log names the file.
TEST(EngineDocuments, NewShowWritesSetlistAndFirstSong) {
  DocsRig rig;
  rig.docs().rigSnapshot = [] {
    SetlistRig r;
    r.rigName = "Stage left";
    return std::optional<SetlistRig>(r);
  };
  const fs::path folder = rig.dir / "Gig";
  const fs::path written = rig.docs().writeNewShow(folder);
  EXPECT_EQ(written, folder / "Gig.zararureze");
  EXPECT_TRUE(rig.logHas("New setlist: " + written.string() + ", with 'Song 1'"));
  const Setlist setlist = SetlistFile::load(written);
  EXPECT_EQ(setlist.name, "Gig");
  ASSERT_EQ(setlist.entries.size(), 1u);
  EXPECT_EQ(setlist.entries[0].path, "Song 1");
  EXPECT_FALSE(setlist.entries[0].title);
  EXPECT_EQ(setlist.entries[0].atEnd, SongEnd::stop());
  EXPECT_EQ(setlist.layouts.currentName(), "Show");
  ASSERT_TRUE(setlist.rig);
  EXPECT_EQ(setlist.rig->rigName, "Stage left");
  const Song song = SongFile::load(folder / "Song 1" / "Song 1.zuvoror");
  EXPECT_EQ(song.name, "Song 1");

  // Writing a new show where it already stands is refused; nothing is changed.
  const std::string before = rig.refusal([&] { rig.docs().writeNewShow(folder); });
  EXPECT_EQ(before,
            "\u201cGig\u201d is already there \u2014 a new setlist makes a new folder: "
            "choose another name");
  EXPECT_EQ(SetlistFile::load(written).id, setlist.id);
  EXPECT_FALSE(fs::exists(folder / "Song 1 2"));
}

// A folder holding only hidden items counts as new; a file where the folder
// should be is refused.
TEST(EngineDocuments, NewFolderAcceptsOnlyHiddenItems) {
  DocsRig rig;
  const fs::path hidden = rig.dir / "Hidden";
  fs::create_directories(hidden);
  std::ofstream(hidden / ".DS_Store") << "x";
  EXPECT_EQ(rig.docs().writeEmptySetlistInNewFolder(hidden), hidden / "Hidden.zararureze");
  EXPECT_TRUE(rig.logHas("New setlist: " + (hidden / "Hidden.zararureze").string()));
  EXPECT_TRUE(SetlistFile::load(hidden / "Hidden.zararureze").entries.empty());

  const fs::path file = rig.dir / "Plain";
  std::ofstream(file) << "x";
  EXPECT_EQ(rig.refusal([&] { rig.docs().writeNewSong(spec("A"), file); }),
            "\u201cPlain\u201d is already there \u2014 a new song makes a new folder: choose "
            "another name");
}

// "Intro" beside an Intro folder goes to "Intro 2", titled Intro, after the
// current entry, as one undo step; without a show it is refused.
TEST(EngineDocuments, AddNewSongTakesAFreeFolder) {
  DocsRig rig;
  EXPECT_EQ(rig.refusal([&] { rig.docs().addNewSong(spec("Intro"), std::nullopt); }),
            "No setlist is open");
  rig.openShow(2);
  fs::create_directories(rig.show / "Intro");
  EXPECT_EQ(EngineDocuments::newSongFolder("  Intro\n", rig.show), rig.show / "Intro 2");

  const int64_t at = rig.docs().addNewSong(spec(" Intro "), std::nullopt);
  EXPECT_EQ(at, 1);
  ASSERT_EQ(rig.setlist().entries.size(), 3u);
  const SetlistEntry& entry = rig.setlist().entries[1];
  EXPECT_EQ(entry.path, "Intro 2");
  EXPECT_EQ(entry.title, std::optional<std::string>("Intro"));
  EXPECT_EQ(SongFile::load(rig.show / "Intro 2" / "Intro.zuvoror").name, "Intro");
  EXPECT_TRUE(rig.logHas("Setlist: 'Intro' added as #2"));
  ASSERT_FALSE(rig.engine->state().setlistUndoSteps.empty());
  EXPECT_EQ(rig.engine->state().setlistUndoSteps.back().name, "New Song");
  EXPECT_EQ(rig.engine->state().setlistUndoSteps.back().setlist.entries.size(), 2u);

  // A name that fits its folder leaves the title empty; an index far beyond
  // the end appends.
  EXPECT_EQ(rig.docs().addNewSong(spec("Outro"), 99), 3);
  EXPECT_FALSE(rig.setlist().entries[3].title);
}

// A folder without song folders makes no setlist; one with songs makes
// "show.zararureze" and opens it.
TEST(EngineDocuments, NewSetlistFromAFolderOfSongs) {
  DocsRig rig;
  const fs::path empty = rig.dir / "Empty";
  fs::create_directories(empty);
  EXPECT_EQ(rig.refusal([&] { rig.docs().writeNewSetlist(empty); }), "No song folders in Empty");
  EXPECT_TRUE(fs::is_empty(empty));

  const fs::path songs = rig.dir / "Songs";
  rig.songFolder(songs, "One", 0);
  rig.songFolder(songs, "Two", 1);
  rig.docs().newSetlist(songs);
  EXPECT_TRUE(fs::exists(songs / "show.zararureze"));
  EXPECT_EQ(rig.engine->state().setlistURL, songs / "show.zararureze");
  EXPECT_EQ(rig.setlist().entries.size(), 2u);
  EXPECT_EQ(SetlistFile::load(songs / "show.zararureze").layouts.currentName(), "Show");
}

TEST(EngineDocuments, SaveSetlistToAFile) {
  DocsRig rig;
  EXPECT_EQ(rig.refusal([&] { rig.docs().saveSetlist(); }), "No setlist");
  rig.engine->songs().setSetlist(Setlist{});
  EXPECT_EQ(rig.refusal([&] { rig.docs().saveSetlist(); }), "No setlist file");

  rig.openShow(2);
  rig.engine->songs().setAutosaveEnabled(false);
  rig.engine->songs().updateSetlist("Rename", [](Setlist& s) { s.name = "Gig 2"; });
  EXPECT_TRUE(rig.engine->state().setlistDirty);

  // A write that fails leaves the setlist's file and dirty state as they were.
  const fs::path nowhere = rig.dir / "missing" / "deep" / "x.zararureze";
  EXPECT_NE(rig.refusal([&] { rig.docs().saveSetlist(nowhere); }), "");
  EXPECT_EQ(rig.engine->state().setlistURL, rig.setlistFile);
  EXPECT_TRUE(rig.engine->state().setlistDirty);

  const fs::path copy = rig.dir / "Copy.zararureze";
  rig.docs().saveSetlist(copy);
  EXPECT_EQ(SetlistFile::load(copy).name, "Gig 2");
  EXPECT_EQ(SetlistFile::load(rig.setlistFile).name, "Gig");
  EXPECT_EQ(rig.engine->state().setlistURL, copy);
  EXPECT_FALSE(rig.engine->state().setlistDirty);
  EXPECT_FALSE(rig.engine->state().hasUnsavedChanges);
  EXPECT_TRUE(rig.logHas("Saved setlist to Copy.zararureze"));

  rig.engine->songs().updateSetlist("Rename", [](Setlist& s) { s.name = "Gig 3"; });
  rig.docs().saveSetlist();
  EXPECT_EQ(SetlistFile::load(copy).name, "Gig 3");
  EXPECT_FALSE(rig.engine->state().setlistDirty);
}

// Added folders land after the current entry (else at the end) in one undo
// step; a folder elsewhere, even one whose path merely begins with the
// show's, is stored absolute with a bookmark and logged as shared.
TEST(EngineDocuments, AddSongsPlacesAndPointsEntries) {
  DocsRig rig;
  EXPECT_TRUE(rig.docs().addSongs({rig.dir / "Song A"}, std::nullopt, "Add Song").empty());
  rig.openShow(3);
  const fs::path inside = rig.songFolder(rig.show, "Song X", 5);
  const fs::path sibling = rig.songFolder(rig.dir / "Gig2", "Song Y", 6);

  struct Case {
    std::optional<int64_t> after;
    std::vector<int64_t> expected;
  };
  for (const Case& c : {Case{std::nullopt, {1, 2}}, Case{99, {5, 6}}, Case{-5, {0, 1}}}) {
    const size_t before = rig.setlist().entries.size();
    const auto indices = rig.docs().addSongs({inside, sibling}, c.after, "Add Song");
    EXPECT_EQ(indices, c.expected);
    ASSERT_EQ(rig.setlist().entries.size(), before + 2);
    const SetlistEntry& in = rig.setlist().entries[static_cast<size_t>(indices[0])];
    const SetlistEntry& out = rig.setlist().entries[static_cast<size_t>(indices[1])];
    EXPECT_EQ(in.path, "Song X");
    EXPECT_FALSE(in.bookmark);
    EXPECT_EQ(out.path, sibling.string());
    EXPECT_TRUE(out.bookmark);
    EXPECT_EQ(rig.engine->state().setlistUndoSteps.back().setlist.entries.size(), before);
    EXPECT_EQ(rig.engine->state().setlistUndoSteps.back().name, "Add Song");
  }
  EXPECT_TRUE(rig.logHas("Setlist: 'Song X' added"));
  EXPECT_TRUE(rig.logHas("Setlist: 'Song Y' added (shared from " + sibling.string() + ")"));
}

// Repointing an entry that is not loaded changes only the setlist; the
// current entry reopens the show from disk.
TEST(EngineDocuments, RepointEntry) {
  DocsRig rig;
  rig.openShow(3);
  const fs::path shared = rig.songFolder(rig.dir / "Library", "Song L", 7);
  rig.docs().repointEntry(2, shared, "Locate Song");
  EXPECT_EQ(rig.setlist().entries[2].path, shared.string());
  EXPECT_TRUE(rig.setlist().entries[2].bookmark);
  EXPECT_TRUE(rig.logHas("Setlist: 'Song L' now shared from " + shared.string()));
  EXPECT_EQ(rig.engine->state().setlistUndoSteps.back().name, "Locate Song");
  EXPECT_EQ(rig.engine->songs().current()->song.name, "Song A");

  const fs::path inside = rig.songFolder(rig.show, "Song M", 8);
  rig.docs().repointEntry(0, inside, "Locate Song");
  EXPECT_TRUE(rig.logHas("Setlist: 'Song M' now in the show (Song M)"));
  EXPECT_FALSE(rig.setlist().entries[0].bookmark);
  EXPECT_EQ(rig.engine->songs().current()->song.name, "Song M");

  // Out of range: nothing changes, nothing is logged.
  const size_t lines = rig.engine->log().size();
  rig.docs().repointEntry(3, inside, "Locate Song");
  rig.docs().repointEntry(-1, inside, "Locate Song");
  EXPECT_EQ(rig.engine->log().size(), lines);
}

}  // namespace
}  // namespace tavrin
