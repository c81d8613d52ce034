#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// Reads the file name of a band part ("2024-05-17 - Blue Moon - Alto Sax.pdf")
// into the part it is for and the song, dropping the extension, dates and
// part counts ("Part 2 of 5").
namespace PDFPartName {

// Matched as substrings of the lower-cased piece, so "bassoon" is already
// caught by "bass"; the list keeps every word anyway.
inline constexpr std::array<std::string_view, 44> instrumentWords = {
    "trumpet",    "trombone",  "tuba",      "horn",     "sax",         "saxophone",  "alto",
    "tenor",      "soprano",   "baritone",  "bass",     "clarinet",    "flute",      "oboe",
    "bassoon",    "piccolo",   "violin",    "viola",    "violoncello", "cello",      "contrabass",
    "guitar",     "piano",     "keys",      "keyboard", "organ",       "drum",       "drums",
    "percussion", "vocal",     "vocals",    "voice",    "choir",       "harp",       "banjo",
    "mandolin",   "ukulele",   "accordion", "synth",    "strings",     "full score", "score",
    "conductor",  "lead sheet"};

struct Result {
  std::optional<std::string> part;
  std::optional<std::string> song;

  bool operator==(const Result&) const = default;
};

// `fileName` is the last path component.
Result parse(std::string_view fileName);

}  // namespace PDFPartName

}  // namespace tavrin
