#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

// FNV-1a, 32 bits.
uint32_t fnv1a32(std::string_view bytes);

// A document as it travels to satellites: its JSON deflated (raw), hashed
// with FNV-1a (0 announced as 1, so 0 can mean "none") and cut into chunks of
// at most 1,200 bytes, one OSC message each.
struct ScoreBlob {
  static constexpr size_t chunkSize = 1200;
  // Bounds on what a receiver accepts, so a peer's numbers never size an
  // allocation beyond them.
  static constexpr int64_t kMaxChunks = 65536;
  static constexpr int64_t kMaxUncompressedSize = 256ll << 20;

  uint32_t hash = 1;
  std::vector<std::string> chunks;
  int64_t uncompressedSize = 0;

  static ScoreBlob fromCompressed(const std::string& compressed, int64_t uncompressedSize);
  static ScoreBlob fromJson(const std::string& json);

  size_t count() const { return chunks.size(); }
  // Chunk `chunk` for `lane` on an address ("/tavrin/score" by default).
  OSCMessage message(const Uuid& lane, size_t chunk, const char* address = "/tavrin/score") const;

  bool operator==(const ScoreBlob&) const = default;
};

// One received chunk; a parsed chunk has 0 <= index < count.
struct ScoreChunk {
  Uuid lane;
  uint32_t hash = 0;
  int64_t index = 0;
  int64_t count = 0;
  int64_t uncompressedSize = 0;
  std::string data;

  // Nothing when the message is not a well-formed chunk on that address, or
  // when its count or size lies beyond the receivers' bounds.
  static std::optional<ScoreChunk> parse(const OSCMessage& m,
                                         std::string_view address = "/tavrin/score");
  bool operator==(const ScoreChunk&) const = default;
};

// The receiver's collection of one blob's chunks.
struct ScoreAssembly {
  uint32_t hash = 0;
  int64_t count = 0;
  int64_t uncompressedSize = 0;
  std::vector<std::optional<std::string>> chunks;

  explicit ScoreAssembly(const ScoreChunk& first);
  bool add(const ScoreChunk& chunk);
  bool isComplete() const;
  std::vector<int64_t> missing() const;
  int64_t received() const;
  // Joined and inflated; Error "Deflate: expected …" when the size differs.
  std::string data() const;

  bool operator==(const ScoreAssembly&) const = default;
};

}  // namespace tavrin
