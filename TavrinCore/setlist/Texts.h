#pragma once

// Texts of the show document, its file and its backups.
namespace tavrin::texts::setlist {

// Song ends (menu texts).
inline constexpr const char* kEndStop = "Stop and Go to Next Song";
inline constexpr const char* kEndContinueIntoNext = "Continue into Next";
inline constexpr const char* kEndKeepPlaying = "Keep Playing";
inline constexpr const char* kEndStopHere = "Stop";
inline constexpr const char* kEndStopThenSong = "Stop and Go to Song";
inline constexpr const char* kEndContinueInto = "Continue to Song";

// Reading a show file.
inline constexpr const char* kUnknownSongEnd = "unknown song end {}";
inline constexpr const char* kUnsupportedSchema =
    "This setlist was saved with schema version {}; this build reads up to {}.";
inline constexpr const char* kCouldNotRead = "Could not read {}: {}";

// The key column of a song that names no key and has no chords to guess from.
inline constexpr const char* kNoKey = "\u2013";

// Default names.
inline constexpr const char* kDefaultSetlistName = "Setlist";

// Window layouts.
inline constexpr const char* kLayoutNeedsName = "A layout needs a name.";
inline constexpr const char* kLayoutShipped =
    "\u201c{}\u201d is one of the layouts that ship (Show, DJ, Edit): pick another name \u2014 or "
    "keep changing that layout, it remembers.";

// Set-sheet vocabularies.
inline constexpr const char* kColumnKey = "Key";
inline constexpr const char* kColumnTempo = "Tempo";
inline constexpr const char* kColumnSignature = "Signature";
inline constexpr const char* kColumnLength = "Length";
inline constexpr const char* kColumnEnd = "End action";
inline constexpr const char* kColumnParts = "Parts";
inline constexpr const char* kColumnNotes = "Notes";

inline constexpr const char* kSizeNormal = "Normal";
inline constexpr const char* kSizeLarge = "Large";
inline constexpr const char* kSizeStage = "Stage";
inline constexpr const char* kSizeHuge = "Huge";
inline constexpr const char* kSizeGiant = "Giant";

inline constexpr const char* kPaperA5 = "A5";
inline constexpr const char* kPaperA4 = "A4";
inline constexpr const char* kPaperA3 = "A3";
inline constexpr const char* kPaperLetter = "Letter";
inline constexpr const char* kPaperLegal = "Legal";

// Backups.
inline constexpr const char* kBadBackupKey =
    "\u201c{}\u201d cannot name a backup folder: it must be a single folder name.";
inline constexpr const char* kBackupNotInFolder =
    "\u201c{}\u201d is not a backup of this document.";
inline constexpr const char* kBackupFailed = "Could not make a backup of \"{}\": {}";
inline constexpr const char* kEntryOutsideShow =
    "\u201c{}\u201d lies outside the show folder; nothing is written there.";

// Score import into a song folder.
inline constexpr const char* kScoreFolderOutside =
    "The score folder \u201c{}\u201d lies outside the song folder; nothing is written there.";
inline constexpr const char* kScoreFolderFailed =
    "Could not make the score folder \u201c{}\u201d: {}";
inline constexpr const char* kScoreCopyFailed = "Could not copy \u201c{}\u201d into the song: {}";
inline constexpr const char* kScoreTooManyCopies =
    "Could not find a free name for \u201c{}\u201d in the score folder.";

// The set sheet.
inline constexpr const char* kSheetArrow = " \u2192 ";
inline constexpr const char* kSheetPartSeparator = " \u00b7 ";
inline constexpr const char* kSheetBarRange = "\u2013";
inline constexpr const char* kSheetUnknownEntry = "?";
inline constexpr const char* kSheetEndStopThenSong = "\u25a0 \u2192 ";
inline constexpr const char* kSheetEndContinueInto = "\u2192 ";
inline constexpr const char* kSheetEndStop = "\u25a0 \u2192 next";
inline constexpr const char* kSheetEndContinueIntoNext = "\u2192 next";
inline constexpr const char* kSheetEndKeepPlaying = "runs on";
inline constexpr const char* kSheetEndStopHere = "\u25a0";
inline constexpr const char* kSheetCrossfade = " \u00b7 crossfade ";
inline constexpr const char* kSheetCountIn = " \u00b7 count-in ";
inline constexpr const char* kSheetEveryone = "Everyone: ";
inline constexpr const char* kSheetNoteSeparator = ": ";
inline constexpr const char* kSheetFormerPlayer = "Player: ";

}  // namespace tavrin::texts::setlist
