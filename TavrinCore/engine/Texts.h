#pragma once

// Texts of the engine's show operations.
namespace tavrin::texts::engine {

inline constexpr const char* kPlayNextUndo = "Play Next";
// Log line of a song moved to play next: the moved entry, then the entry on stage.
inline constexpr const char* kPlayNextLog = "Play Next: '{}' after '{}'";

}  // namespace tavrin::texts::engine
