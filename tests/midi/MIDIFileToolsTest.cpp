// MIDI files made by independent tools (csvmidi, mido) read with the same
// meta events, ticks and texts those tools report for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TavrinCore/midi/MIDIFile.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

namespace fs = std::filesystem;

bool run(const std::string& command, std::string* output = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
    if (output) output->append(buffer, n);
  return pclose(p) == 0;
}

bool have(const char* tool) {
  return run(std::string("command -v ") + tool + " >/dev/null 2>&1");
}

MIDIFile parseFile(const fs::path& file) {
  std::string bytes = readWholeFile(file);
  return MIDIFile::parse(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// "tick track kind payload", as the mido listing writes it.
std::string describe(const MIDIFile::Event& e) {
  std::ostringstream out;
  out << e.tick << ' ' << e.track << ' ';
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, MIDIFile::Tempo>) {
          out << "tempo " << k.microsPerQuarter;
        } else if constexpr (std::is_same_v<K, MIDIFile::TimeSignature>) {
          out << "signature " << k.numerator << '/' << k.denominator;
        } else if constexpr (std::is_same_v<K, MIDIFile::Marker>) {
          out << "marker " << k.text;
        } else if constexpr (std::is_same_v<K, MIDIFile::Cue>) {
          out << "cue " << k.text;
        } else if constexpr (std::is_same_v<K, MIDIFile::Lyric>) {
          out << "lyric " << k.text;
        } else if constexpr (std::is_same_v<K, MIDIFile::Text>) {
          out << "text " << k.text;
        } else {
          out << "trackName " << k.text;
        }
      },
      e.kind);
  return out.str();
}

std::string listing(const MIDIFile& f) {
  std::string out;
  for (const auto& e : f.events) out += describe(e) + "\n";
  return out;
}

// The meta rows of midicsv's output in our listing's words (its tracks count
// from 1; its time signature gives the denominator's power of two).
std::string midicsvListing(const std::string& csv) {
  struct Row {
    int64_t tick;
    size_t order;
    std::string line;
  };
  std::vector<Row> rows;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string cell;
    std::istringstream cells(line);
    while (std::getline(cells, cell, ',')) {
      size_t a = cell.find_first_not_of(' ');
      f.push_back(a == std::string::npos ? "" : cell.substr(a));
    }
    if (f.size() < 3) continue;
    int64_t track = std::stoll(f[0]) - 1, tick = std::stoll(f[1]);
    const std::string& type = f[2];
    auto text = [&] {
      std::string t = line.substr(line.find('"') + 1);
      return t.substr(0, t.rfind('"'));
    };
    std::string kind;
    if (type == "Tempo") kind = "tempo " + f[3];
    if (type == "Time_signature")
      kind = "signature " + f[3] + "/" + std::to_string(1 << std::stoi(f[4]));
    if (type == "Marker_t") kind = "marker " + text();
    if (type == "Cue_point_t") kind = "cue " + text();
    if (type == "Lyric_t") kind = "lyric " + text();
    if (type == "Text_t") kind = "text " + text();
    if (type == "Title_t") kind = "trackName " + text();
    if (kind.empty()) continue;
    rows.push_back(
        {tick, rows.size(), std::to_string(tick) + " " + std::to_string(track) + " " + kind});
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.tick < b.tick; });
  std::string out;
  for (const auto& r : rows) out += r.line + "\n";
  return out;
}

}  // namespace

TEST(MIDIFileTools, CsvmidiFilesReadAsMidicsvReportsThem) {
  if (!have("csvmidi") || !have("midicsv")) GTEST_SKIP() << "midicsv is not installed";
  test::TempDir dir;
  const std::string csv =
      "0, 0, Header, 1, 3, 96\n"
      "1, 0, Start_track\n"
      "1, 0, Title_t, \"Click\"\n"
      "1, 0, Tempo, 500000\n"
      "1, 0, Time_signature, 6, 3, 24, 8\n"
      "1, 384, Marker_t, \"Verse\"\n"
      "1, 384, Tempo, 400000\n"
      "1, 1000, Cue_point_t, \"Hit\"\n"
      "1, 1000, End_track\n"
      "2, 0, Start_track\n"
      "2, 0, Title_t, \"Vox\"\n"
      "2, 0, Note_on_c, 0, 60, 100\n"
      "2, 10, Note_on_c, 0, 62, 100\n"
      "2, 20, Note_off_c, 0, 60, 0\n"
      "2, 384, Lyric_t, \"Hel-\"\n"
      "2, 400, Lyric_t, \"lo \"\n"
      "2, 400, Program_c, 0, 3\n"
      "2, 410, System_exclusive, 3, 126, 127, 247\n"
      "2, 500, Text_t, \"words\"\n"
      "2, 600, End_track\n"
      "3, 0, Start_track\n"
      "3, 0, Marker_t, \"Same tick, third track\"\n"
      "3, 268435455, Marker_t, \"Far\"\n"
      "3, 268435455, End_track\n"
      "0, 0, End_of_file\n";
  std::ofstream(dir.path() / "in.csv") << csv;
  const std::string mid = (dir.path() / "made.mid").string();
  ASSERT_TRUE(run("csvmidi '" + (dir.path() / "in.csv").string() + "' '" + mid + "'"));
  std::string report;
  ASSERT_TRUE(run("midicsv '" + mid + "'", &report));
  MIDIFile f = parseFile(mid);
  EXPECT_TRUE(f.warnings.empty());
  EXPECT_EQ(f.trackCount, 3);
  EXPECT_EQ(f.ticksPerQuarter, 96);
  EXPECT_EQ(listing(f), midicsvListing(report));
}

TEST(MIDIFileTools, MidoFilesReadAsMidoReportsThem) {
  if (!run("/usr/bin/python3 -c 'import mido' 2>/dev/null"))
    GTEST_SKIP() << "python3-mido is not installed";
  test::TempDir dir;
  ASSERT_TRUE(run("/usr/bin/python3 '" TAVRIN_TEST_SOURCE_DIR "/midi/tools/mido_files.py' '" +
                  dir.path().string() + "'"));
  for (int format : {0, 1, 2}) {
    for (int ticks : {96, 480, 1920}) {
      std::string name = "f" + std::to_string(format) + "-" + std::to_string(ticks);
      SCOPED_TRACE(name);
      MIDIFile f = parseFile(dir.path() / (name + ".mid"));
      EXPECT_EQ(f.format, format);
      EXPECT_EQ(f.ticksPerQuarter, ticks);
      EXPECT_EQ(f.trackCount, format == 0 ? 1 : 3);
      std::vector<std::string> expectedWarnings;
      if (format == 2)
        expectedWarnings.push_back(
            "A format 2 file (independent patterns): read as if its tracks played together.");
      EXPECT_EQ(f.warnings, expectedWarnings);
      EXPECT_EQ(listing(f), readWholeFile(dir.path() / (name + ".txt")));
    }
  }
  EXPECT_EQ(parseFile(dir.path() / "wrapped.rmi"), parseFile(dir.path() / "f1-480.mid"));
}

}  // namespace tavrin
