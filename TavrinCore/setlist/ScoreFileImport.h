#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/scores/ScoreLane.h"

namespace tavrin {

// Bringing score files (PDF parts, MusicXML plain or compressed) into a song
// folder's "score" folder, and the names they are shown under.
namespace ScoreFileImport {

// Compared with the lower-cased extension.
inline constexpr std::array<std::string_view, 4> extensions = {"pdf", "musicxml", "xml", "mxl"};

bool isScoreFile(const std::filesystem::path& file);

// Whether a notation file is a compressed container: an "mxl" extension, or
// content that starts with a ZIP local file header whatever the extension.
bool isCompressed(const std::filesystem::path& file);
bool isCompressed(std::string_view extension, std::string_view content);

// Copies the score file into the song folder and returns the path (relative
// to the song folder) for its lane. A file already inside the folder keeps
// its place; an identical copy already in "score" is reused; another file of
// the same name is copied as "Horn 2.pdf", "Horn 3.pdf"… Throws Error when the
// "score" folder cannot be made, lies outside the song folder (a symbolic
// link in a received song), or the copy fails; nothing is written then.
std::string copyIntoSong(const std::filesystem::path& source, const std::filesystem::path& folder);

// Display name of a PDF part read from its file name: the part the name
// holds, else the name without its extension.
std::string pdfName(const std::filesystem::path& file);

// Whether a lane path names a PDF part (".pdf" in any case).
bool isPDFPath(std::string_view file);

// A new lane showing the PDF part at `file` (relative to the song folder):
// the given name, else the name read from the file name; every part, start
// 0, no anchors. None when `file` is not a PDF: notation files need their
// measures read before they get a lane.
std::optional<ScoreLane> pdfLane(const std::string& file, const std::filesystem::path& folder,
                                 const std::optional<std::string>& name,
                                 const std::optional<Uuid>& trackID);

// The lane pointed at another PDF: its id, name, track and corrections
// stay; parts, anchors and start tick are those of a new lane. The same
// path changes nothing. None when `file` is not a PDF.
std::optional<ScoreLane> relinkToPDF(const ScoreLane& lane, const std::string& file);

}  // namespace ScoreFileImport

}  // namespace tavrin
