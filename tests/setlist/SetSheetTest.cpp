#include <gtest/gtest.h>

#include <filesystem>

#include "TavrinCore/setlist/SetSheet.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/song/SongFile.h"
#include "support/TempDir.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kBar = 3840;  // ticks of a 4/4 bar

SongPart part(const std::string& name, int64_t fromBar, int64_t toBar) {
  SongPart p;
  p.id = Uuid::random();
  p.name = name;
  p.startTick = (fromBar - 1) * kBar;
  p.endTick = toBar * kBar;
  return p;
}

Song plainSong(const std::string& name) {
  Song song = Song::make(Uuid::random(), name);
  song.endTick = 100 * kBar;  // 100 bars of 4/4 at 120: 200 s
  return song;
}

SetlistEntry entryAt(const std::string& path, SongEnd end) {
  SetlistEntry e;
  e.path = path;
  e.atEnd = end;
  return e;
}

Player player(const std::string& name) {
  Player p;
  p.fields["name"] = name;
  return p;
}

// A show folder as the band saves it: the setlist file beside song folders,
// read back the way the sheet's caller reads them.
struct ShowFolder {
  test::TempDir dir;
  Setlist setlist;
  std::vector<Song> songs;

  void addSong(const std::string& folder, const Song& song, SongEnd end) {
    fs::create_directories(dir.path() / folder);
    SongFile::save(song, dir.path() / folder / "song.zuvoror");
    setlist.entries.push_back(entryAt(folder, end));
  }
  void addMissing(const std::string& folder, SongEnd end) {
    setlist.entries.push_back(entryAt(folder, end));
  }
  // Saves and reads back the whole show.
  std::pair<Setlist, std::vector<std::optional<Song>>> reopen() const {
    SetlistFile::save(setlist, dir.path() / "show.json");
    Setlist read = SetlistFile::load(dir.path() / "show.json");
    std::vector<std::optional<Song>> loaded;
    for (const auto& e : read.entries) {
      const auto file = SongFile::songURL(e.url(dir.path()));
      loaded.push_back(file ? std::optional<Song>(SongFile::load(*file)) : std::nullopt);
    }
    return {read, loaded};
  }
};

std::vector<const Song*> pointers(const std::vector<std::optional<Song>>& songs) {
  std::vector<const Song*> out;
  for (const auto& s : songs) out.push_back(s ? &*s : nullptr);
  return out;
}

}  // namespace

TEST(SetSheet, RowsOfAShowFolder) {
  ShowFolder show;
  show.setlist.name = "Friday";
  const Player ana = player("Ana");
  const Player ben = player("Ben");
  show.setlist.players = {ana, ben};

  // 1: typed key, parts, crossfade into the next song.
  Song alpha = plainSong("Alpha");
  alpha.key = "E";
  alpha.setParts({part("Chorus", 25, 32), part("Verse", 17, 24), part("Tag", 40, 40)});
  show.addSong("Alpha", alpha, SongEnd::continueIntoNext());
  show.setlist.entries.back().crossfade = CrossfadeLength::bars(4);
  show.setlist.entries.back().notes = {{"", "  Go big \n"},
                                       {ben.id.string(), "   "},
                                       {ana.id.string(), "Capo 2"},
                                       {"00000000-0000-0000-0000-0000000000AA", "old"}};

  // 2: guessed key, a ramp up, a change of meter; counts into 3.
  Song bravo = plainSong("Bravo");
  bravo.chords.setRegions({{Uuid::random(), 0, 960, "Am", std::nullopt},
                           {Uuid::random(), 960, 1920, "Dm", std::nullopt},
                           {Uuid::random(), 1920, 2880, "E7", std::nullopt}});
  bravo.setTempoMap(TempoMap({{0, 120, 132.0, 8 * kBar}}, {{0, {4, 4}}, {8, {6, 8}}}),
                    LaneAnchoring{});
  show.addSong("Bravo", bravo, SongEnd::continueIntoNext());

  // 3: no key to go by, a tempo with a fraction, a count-in.
  Song charlie = plainSong("Charlie");
  charlie.setTempoMap(TempoMap({{0, 98.5, std::nullopt, std::nullopt}}, {{0, {4, 4}}}),
                      LaneAnchoring{});
  charlie.countInBars = 2;
  show.addSong("Charlie", charlie, SongEnd::stopThenSong(show.setlist.entries[0].id));

  // 4: the song folder is gone.
  show.addMissing("Delta", SongEnd::continueInto(show.setlist.entries[1].id));
  show.setlist.entries.back().title = "Delta";
  show.addSong("Echo", plainSong("Echo"), SongEnd::keepPlaying());
  show.addSong("Foxtrot", plainSong("Foxtrot"), SongEnd::stopHere());
  show.addSong("Golf", plainSong("Golf"), SongEnd::stop());

  const auto [setlist, songs] = show.reopen();
  const SetSheet sheet = SetSheet::make(setlist, pointers(songs), {std::nullopt, 100.0}, 0,
                                        TimeZone::utc(), std::nullopt);

  ASSERT_EQ(sheet.songs.size(), 7u);
  EXPECT_EQ(sheet.showName, "Friday");
  EXPECT_EQ(sheet.dateText, "January 1, 1970");
  struct Row {
    const char* key;
    const char* tempo;
    const char* signature;
    const char* parts;
    const char* end;
  };
  const Row rows[] = {
      {"E", "120", "4/4", "Verse 17\u201324 \u00b7 Chorus 25\u201332 \u00b7 Tag 40",
       "\u2192 next \u00b7 crossfade 4 bars"},
      {"Am", "120 \u2192 132", "4/4 \u2192 6/8", "", "\u2192 next \u00b7 count-in 2"},
      {"\u2013", "98.5", "4/4", "", "\u25a0 \u2192 1 Alpha"},
      {"\u2013", "", "", "", "\u2192 2 Bravo"},
      {"\u2013", "120", "4/4", "", "runs on"},
      {"\u2013", "120", "4/4", "", "\u25a0"},
      {"\u2013", "120", "4/4", "", "\u25a0 \u2192 next"},
  };
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const SetSheetSong& row = sheet.songs[i];
    EXPECT_EQ(row.number, static_cast<int64_t>(i) + 1);
    EXPECT_EQ(row.key, rows[i].key);
    EXPECT_EQ(row.tempo, rows[i].tempo);
    EXPECT_EQ(row.signature, rows[i].signature);
    EXPECT_EQ(row.parts, rows[i].parts);
    EXPECT_EQ(row.end, rows[i].end);
  }
  EXPECT_EQ(sheet.songs[0].title, "Alpha");
  EXPECT_EQ(sheet.songs[3].title, "Delta");
  EXPECT_EQ(sheet.songs[0].notes,
            (std::vector<std::string>{"Everyone: Go big", "Ana: Capo 2", "Player: old"}));
  EXPECT_TRUE(sheet.songs[1].notes.empty());

  // Lengths: the played length of the song, or the one given; a crossfade of
  // 4 bars at 120 overlaps the next song by 8 s.
  EXPECT_DOUBLE_EQ(sheet.songs[0].seconds, 200);
  EXPECT_NEAR(sheet.songs[0].overlapSeconds, 8, 1e-3);
  EXPECT_DOUBLE_EQ(sheet.songs[1].seconds, 100);
  EXPECT_EQ(sheet.songs[1].overlapSeconds, 0);
  EXPECT_EQ(sheet.songs[3].seconds, 0);
  EXPECT_EQ(sheet.songs[3].overlapSeconds, 0);
  EXPECT_EQ(sheet.songs[0].lengthText(), "3:20");

  // 200 + 100 − 8 with the other rows left out.
  SetSheet firstTwo = sheet;
  firstTwo.songs.resize(2);
  EXPECT_EQ(firstTwo.totalText(), "4:52");
  EXPECT_EQ(std::hash<SetSheet>{}(sheet),
            std::hash<SetSheet>{}(SetSheet::make(setlist, pointers(songs), {std::nullopt, 100.0}, 0,
                                                 TimeZone::utc(), std::nullopt)));
}

TEST(SetSheet, OptionsAndDate) {
  Setlist setlist;
  setlist.name = "Show";
  SetSheetOptions own;
  own.title = "From the show";
  setlist.setSheetOptions = own;
  const std::time_t may1 = 1714521600;  // 2024-05-01 00:00 UTC

  SetSheet sheet = SetSheet::make(setlist, {}, {}, may1, TimeZone::utc(), std::nullopt);
  EXPECT_EQ(sheet.options, own);
  EXPECT_EQ(sheet.showName, "From the show");
  EXPECT_EQ(sheet.dateText, "May 1, 2024");
  // The calendar's zone decides the day.
  EXPECT_EQ(
      SetSheet::make(setlist, {}, {}, may1, TimeZone::utcOffset(-3600), std::nullopt).dateText,
      "April 30, 2024");

  SetSheetOptions given;
  given.date = "Tonight";
  sheet = SetSheet::make(setlist, {}, {}, may1, TimeZone::utc(), given);
  EXPECT_EQ(sheet.options, given);
  EXPECT_EQ(sheet.showName, "Show");
  EXPECT_EQ(sheet.dateText, "Tonight");

  setlist.setSheetOptions.reset();
  EXPECT_EQ(SetSheet::make(setlist, {}, {}, may1, TimeZone::utc(), std::nullopt).options,
            SetSheetOptions::standard());
}

TEST(SetSheet, PagesAndTotals) {
  const auto sheetOf = [](size_t rows, bool pagePerSong) {
    SetSheet s;
    s.options.pagePerSong = pagePerSong;
    for (size_t i = 0; i < rows; ++i) {
      SetSheetSong r;
      r.number = static_cast<int64_t>(i) + 1;
      s.songs.push_back(r);
    }
    return s;
  };
  const auto sizes = [](const SetSheet& s) {
    std::vector<size_t> out;
    for (const auto& p : s.pages()) out.push_back(p.size());
    return out;
  };
  EXPECT_EQ(sizes(sheetOf(0, false)), (std::vector<size_t>{0}));
  EXPECT_EQ(sizes(sheetOf(41, false)), (std::vector<size_t>{20, 20, 1}));
  EXPECT_EQ(sizes(sheetOf(40, false)), (std::vector<size_t>{20, 20}));
  EXPECT_EQ(sheetOf(41, true).pages().size(), 41u);
  EXPECT_EQ(sheetOf(41, false).pages()[2][0].number, 41);
  EXPECT_EQ(sheetOf(0, false).totalText(), "0:00");

  SetSheet s = sheetOf(3, false);
  s.songs[0].seconds = 200;
  s.songs[0].overlapSeconds = 8;
  s.songs[1].seconds = 100;
  s.songs[1].overlapSeconds = 150;  // more than the song: adds 0
  s.songs[2].seconds = std::nan("");
  EXPECT_EQ(s.totalText(), "3:12");

  const std::pair<double, const char*> clocks[] = {
      {59.5, "1:00"},         {59 * 60 + 59.4, "59:59"},
      {3600, "1:00:00"},      {-5, "0:00"},
      {std::nan(""), "0:00"}, {245, "4:05"},
      {3723, "1:02:03"},      {0.49, "0:00"},
  };
  for (const auto& [seconds, text] : clocks) EXPECT_EQ(SetSheet::clock(seconds), text) << seconds;
}

TEST(SetSheet, TextHelpers) {
  EXPECT_EQ(SetSheet::tempoText({}), "");
  EXPECT_EQ(SetSheet::tempoText(
                {{0, 120, std::nullopt, std::nullopt}, {3840, 120.04, std::nullopt, std::nullopt}}),
            "120");
  EXPECT_EQ(SetSheet::tempoText(
                {{0, 120, std::nullopt, std::nullopt}, {3840, 100, std::nullopt, std::nullopt}}),
            "120 \u2192 100");
  EXPECT_EQ(SetSheet::meterText({{0, {4, 4}}, {2, {3, 4}}, {5, {4, 4}}}), "4/4");
  EXPECT_EQ(SetSheet::meterText({}), "");
  EXPECT_EQ(SetSheet::tempoNumber(98.5), "98.5");
  EXPECT_EQ(SetSheet::tempoNumber(72), "72");

  // Bars as the song numbers them.
  const TempoMap fromZero({{0, 120, std::nullopt, std::nullopt}}, {{0, {4, 4}}}, 0);
  EXPECT_EQ(SetSheet::partLabel(part("Intro", 1, 1), fromZero), "Intro 0");
  SongPart empty = part("Hit", 3, 3);
  empty.endTick = empty.startTick;
  EXPECT_EQ(SetSheet::partLabel(empty, TempoMap()), "Hit 3");

  // A target that is gone: the arrow and "?", then the next song's count-in.
  Setlist setlist;
  setlist.entries = {entryAt("a", SongEnd::continueInto(Uuid::random())), entryAt("b", {}),
                     entryAt("c", SongEnd::continueInto({}))};
  setlist.entries[2].atEnd = SongEnd::continueInto(setlist.entries[2].id);
  Song next = plainSong("B");
  next.countInBars = 1;
  const std::vector<const Song*> songs = {nullptr, &next};
  EXPECT_EQ(SetSheet::endText(0, setlist, songs), "\u2192 ? \u00b7 count-in 1");
  // Into itself: nothing follows.
  EXPECT_EQ(SetSheet::endText(2, setlist, songs), "\u2192 3 c");
  // A legacy crossfade in seconds is labelled in the bars it stands for.
  setlist.entries[0].legacyCrossfadeSeconds = 4;
  EXPECT_EQ(SetSheet::endText(0, setlist, songs), "\u2192 ? \u00b7 crossfade 2 bars");
}

TEST(SetSheet, PlayedLength) {
  Song song = plainSong("S");
  EXPECT_DOUBLE_EQ(SetSheet::playedSeconds(song), 200);
  song.warp = Warp::make(1.25, 0);
  EXPECT_DOUBLE_EQ(SetSheet::playedSeconds(song), 160);
}

}  // namespace tavrin
