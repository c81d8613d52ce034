#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/setlist/ScoreFileImport.h"
#include "support/TempDir.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

size_t entryCount(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

}  // namespace

TEST(ScoreFileImport, RecognisesScoreFiles) {
  struct Case {
    const char* file;
    bool score;
  };
  const Case cases[] = {{"a/Horn.pdf", true}, {"Horn.PDF", true},   {"x.musicxml", true},
                        {"x.XML", true},      {"x.mxl", true},      {"x.mid", false},
                        {"pdf", false},       {"x.pdf.zip", false}, {"x.", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ScoreFileImport::isScoreFile(c.file), c.score);
  }
}

TEST(ScoreFileImport, KnowsCompressedNotationByItsFirstBytes) {
  test::TempDir dir;
  write(dir / "zipped.xml", std::string("PK\x03\x04rest", 8));
  write(dir / "plain.musicxml", "<?xml version=\"1.0\"?><score-partwise/>");
  write(dir / "empty.MXL", "");
  write(dir / "short.xml", "PK");
  EXPECT_TRUE(ScoreFileImport::isCompressed(dir / "zipped.xml"));
  EXPECT_FALSE(ScoreFileImport::isCompressed(dir / "plain.musicxml"));
  EXPECT_TRUE(ScoreFileImport::isCompressed(dir / "empty.MXL"));
  EXPECT_FALSE(ScoreFileImport::isCompressed(dir / "short.xml"));
  EXPECT_FALSE(ScoreFileImport::isCompressed(dir / "missing.xml"));
  EXPECT_TRUE(ScoreFileImport::isCompressed("musicxml", std::string_view("PK\x03\x04", 4)));
  EXPECT_FALSE(ScoreFileImport::isCompressed("xml", std::string_view("PK\x03\x05", 4)));
}

TEST(ScoreFileImport, CopiesUnderAFreeNameOrReusesAnEqualCopy) {
  test::TempDir dir;
  const fs::path song = dir / "Song";
  fs::create_directories(song);
  write(dir / "in/Horn.pdf", "horn part");
  write(dir / "other/Horn.pdf", "another horn part");
  write(dir / "third/Horn.pdf", "a third horn part");

  EXPECT_EQ(ScoreFileImport::copyIntoSong(dir / "in/Horn.pdf", song), "score/Horn.pdf");
  EXPECT_EQ(ScoreFileImport::copyIntoSong(dir / "in/./Horn.pdf", song), "score/Horn.pdf");
  EXPECT_EQ(entryCount(song / "score"), 1u);

  EXPECT_EQ(ScoreFileImport::copyIntoSong(dir / "other/Horn.pdf", song), "score/Horn 2.pdf");
  EXPECT_EQ(read(song / "score/Horn 2.pdf"), "another horn part");
  EXPECT_EQ(ScoreFileImport::copyIntoSong(dir / "third/Horn.pdf", song), "score/Horn 3.pdf");
  EXPECT_EQ(ScoreFileImport::copyIntoSong(dir / "other/Horn.pdf", song), "score/Horn 2.pdf");
  EXPECT_EQ(read(song / "score/Horn.pdf"), "horn part");
  EXPECT_EQ(entryCount(song / "score"), 3u);

  write(dir / "in/Notes", "no extension");
  write(song / "score/Notes", "something else");
  EXPECT_EQ(ScoreFileImport::copyIntoSong(dir / "in/Notes", song), "score/Notes 2");
}

TEST(ScoreFileImport, AFileInsideTheSongKeepsItsPlace) {
  test::TempDir dir;
  const fs::path song = dir / "Song";
  write(song / "parts/Horn.pdf", "horn");
  EXPECT_EQ(ScoreFileImport::copyIntoSong(song / "parts/Horn.pdf", song), "parts/Horn.pdf");
  EXPECT_EQ(ScoreFileImport::copyIntoSong(song / "parts/../parts/Horn.pdf", song / "."),
            "parts/Horn.pdf");
  EXPECT_FALSE(fs::exists(song / "score"));
  // A sibling folder whose name merely starts like the song's is outside it.
  write(dir / "Song 2/Horn.pdf", "horn");
  EXPECT_EQ(ScoreFileImport::copyIntoSong(dir / "Song 2/Horn.pdf", song), "score/Horn.pdf");
}

TEST(ScoreFileImport, NeverWritesOutsideTheSongFolder) {
  test::TempDir dir;
  write(dir / "in/Horn.pdf", "horn");
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);

  // "score" is a link out of the song.
  const fs::path linked = dir / "Linked";
  fs::create_directories(linked);
  fs::create_directory_symlink(elsewhere, linked / "score");
  EXPECT_THROW(ScoreFileImport::copyIntoSong(dir / "in/Horn.pdf", linked), Error);
  EXPECT_EQ(entryCount(elsewhere), 0u);

  // The target name is a link (dangling or not): the copy takes another name
  // and the link's target stays untouched.
  const fs::path song = dir / "Song";
  fs::create_directories(song / "score");
  fs::create_symlink(elsewhere / "Horn.pdf", song / "score/Horn.pdf");
  EXPECT_EQ(ScoreFileImport::copyIntoSong(dir / "in/Horn.pdf", song), "score/Horn 2.pdf");
  EXPECT_EQ(entryCount(elsewhere), 0u);
  EXPECT_EQ(read(song / "score/Horn 2.pdf"), "horn");

  // "score" is a plain file: the folder cannot be made.
  const fs::path blocked = dir / "Blocked";
  write(blocked / "score", "not a folder");
  EXPECT_THROW(ScoreFileImport::copyIntoSong(dir / "in/Horn.pdf", blocked), Error);

  // A missing source is an error and leaves nothing behind.
  EXPECT_THROW(ScoreFileImport::copyIntoSong(dir / "in/Gone.pdf", song), Error);
  EXPECT_FALSE(fs::exists(song / "score/Gone.pdf"));
}

TEST(ScoreFileImport, NamesPDFPartsByTheirFileNames) {
  EXPECT_EQ(ScoreFileImport::pdfName("/x/Blue Moon - Alto Sax.pdf"), "Alto Sax");
  EXPECT_EQ(ScoreFileImport::pdfName("/x/Blue Moon.pdf"), "Blue Moon");
  EXPECT_EQ(ScoreFileImport::pdfName("/x/2024-05-17.pdf"), "2024-05-17");
}

TEST(ScoreFileImport, PDFLanesAndRelinks) {
  const fs::path folder = "/song";
  const Uuid track = Uuid::random();
  const auto lane = ScoreFileImport::pdfLane("score/Horn 2.PDF", folder, std::nullopt, track);
  ASSERT_TRUE(lane);
  EXPECT_EQ(lane->file, "score/Horn 2.PDF");
  EXPECT_EQ(lane->name, "Horn 2");
  EXPECT_EQ(lane->trackID, track);
  EXPECT_EQ(lane->startTick, 0);
  EXPECT_TRUE(lane->anchors.empty());
  EXPECT_TRUE(lane->parts.empty());
  EXPECT_EQ(ScoreFileImport::pdfLane("score/x.pdf", folder, "Lead", std::nullopt)->name, "Lead");
  EXPECT_NE(ScoreFileImport::pdfLane("score/x.pdf", folder, "Lead", std::nullopt)->id,
            ScoreFileImport::pdfLane("score/x.pdf", folder, "Lead", std::nullopt)->id);
  // Notation files wait for their measures to be read.
  EXPECT_FALSE(ScoreFileImport::pdfLane("score/x.musicxml", folder, "Lead", std::nullopt));

  ScoreLane placed(Uuid::random(), "Horn", "score/Horn.pdf", {"P1", "P3"}, 960, {{0, 0}, {4, 7680}},
                   track, json::Value::object());
  EXPECT_EQ(ScoreFileImport::relinkToPDF(placed, "score/Horn.pdf"), placed);
  const auto moved = ScoreFileImport::relinkToPDF(placed, "parts/Horn.pdf");
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, ScoreLane(placed.id, "Horn", "parts/Horn.pdf", {}, 0, {}, track,
                              json::Value::object()));
  EXPECT_FALSE(ScoreFileImport::relinkToPDF(placed, "score/Horn.mxl"));
}

}  // namespace tavrin
