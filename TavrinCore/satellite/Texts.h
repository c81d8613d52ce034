#pragma once

// The satellite client's state labels and diagnostic lines, kept as written
// so the log reads the same on every screen.
namespace tavrin::SatelliteTexts {

inline constexpr const char* idle = "Not connected";
inline constexpr const char* connecting = "Connecting\u2026";
inline constexpr const char* waitingForRig = "Waiting for the rig\u2026";
inline constexpr const char* connectedTo = "Connected to ";
inline constexpr const char* failed = "Failed: ";
inline constexpr const char* defaultRigName = "rig";

inline constexpr const char* socket = "socket ";
inline constexpr const char* welcomeFrom = "welcome from ";
inline constexpr const char* authAccepted = "auth accepted";
inline constexpr const char* authRefused = "auth refused";
inline constexpr const char* noClock = "no clock for 5 s (pongs still arriving: last ";
inline constexpr const char* noClockEnd = " ago)";
inline constexpr const char* reconnect = "reconnect #";
inline constexpr const char* lastPong = ": last pong ";
inline constexpr const char* never = "never";
inline constexpr const char* socketUp = ", socket up ";
inline constexpr const char* pings = ", pings ";
inline constexpr const char* pongs = " pongs ";
inline constexpr const char* clocks = " clocks ";

// The status line.
inline constexpr const char* state = "state ";
inline constexpr const char* separator = " \u00B7 ";
inline constexpr const char* statusPings = "pings ";
inline constexpr const char* statusLastPong = "last pong ";
inline constexpr const char* statusLastClock = "last clock ";
inline constexpr const char* sync = "sync ";
inline constexpr const char* none = "none";
inline constexpr const char* dash = "\u2014";
inline constexpr const char* syncFormat = "%.2f ms rtt, %s";
inline constexpr const char* locked = "locked";
inline constexpr const char* settling = "settling";
inline constexpr const char* gen = "gen ";

// Documents and scores.
inline constexpr const char* upcomingIsNow = "upcoming song '";
inline constexpr const char* isTheSongNow = "' is the song now (entry ";
inline constexpr const char* closeParen = ")";
inline constexpr const char* songQuote = "song '";
inline constexpr const char* upcomingQuote = "upcoming song '";
inline constexpr const char* setlistQuote = "setlist '";
inline constexpr const char* scoreQuote = "score '";
inline constexpr const char* pdfQuote = "pdf '";
inline constexpr const char* assembled = "' assembled: ";
inline constexpr const char* chunksRevision = " chunks, revision ";
inline constexpr const char* players = " players";
inline constexpr const char* commaSpace = ", ";
inline constexpr const char* songFailed = "song blob failed to decode; asking again";
inline constexpr const char* setlistFailed = "setlist blob failed to decode; asking again";
inline constexpr const char* failedToDecode = "' failed to decode; asking again";
inline constexpr const char* fromCache = "' from the cache (hash ";
inline constexpr const char* chunksComma = " chunks, ";
inline constexpr const char* measures = " measures";
inline constexpr const char* pagesBars = " pages, bars ";
inline constexpr const char* barDash = "\u2013";

inline constexpr const char* helloTv = "tv";
inline constexpr const char* helloIPhone = "iphone";

}  // namespace tavrin::SatelliteTexts
