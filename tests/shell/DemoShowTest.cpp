#include <gtest/gtest.h>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/shell/DemoShow.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"
#include "support/TempDir.h"

namespace tavrin {

TEST(DemoShow, WritesAShowThatReadsBack) {
  test::TempDir dir;
  const auto folder = dir / "Demo Show";
  const auto file = DemoShow::write(folder, 2.0);
  EXPECT_EQ(ShowFiles::setlistFileChoice(folder).chosen, file);
  const Setlist setlist = SetlistFile::load(file);
  ASSERT_EQ(setlist.entries.size(), 2u);
  for (const auto& entry : setlist.entries) {
    SCOPED_TRACE(entry.path);
    const auto songFile = SongFile::songURL(folder / entry.path);
    ASSERT_TRUE(songFile);
    const Song song = SongFile::load(*songFile);
    EXPECT_EQ(song.countInBars, 1);
    ASSERT_EQ(song.parts.size(), 2u);
    EXPECT_EQ(song.parts.back().atEnd, PartEnd::stop());
    const auto tracks = song.playableTracks();
    ASSERT_EQ(tracks.size(), 2u);
    for (const auto& flat : tracks) {
      EXPECT_EQ(flat.track.audio.frames, 96000);
      AudioFileReader reader(folder / entry.path / flat.track.audio.path);
      EXPECT_EQ(reader.format().frames, 96000);
    }
  }
}

}  // namespace tavrin
