#include "TavrinCore/rig/wire/ScoreBlob.h"

#include "TavrinCore/platform/Deflate.h"

namespace tavrin {

uint32_t fnv1a32(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

ScoreBlob ScoreBlob::fromCompressed(const std::string& compressed, int64_t uncompressedSize) {
  ScoreBlob b;
  b.hash = fnv1a32(compressed);
  if (b.hash == 0) b.hash = 1;
  for (size_t at = 0; at < compressed.size(); at += chunkSize)
    b.chunks.push_back(compressed.substr(at, chunkSize));
  b.uncompressedSize = uncompressedSize;
  return b;
}

ScoreBlob ScoreBlob::fromJson(const std::string& json) {
  return fromCompressed(deflate::compress(json), int64_t(json.size()));
}

OSCMessage ScoreBlob::message(const Uuid& lane, size_t chunk, const char* address) const {
  return OSCMessage(address, {lane.string(), int32_t(hash), int32_t(chunk), int32_t(count()),
                              int32_t(uncompressedSize), OSCValue::blob(chunks.at(chunk))});
}

std::optional<ScoreChunk> ScoreChunk::parse(const OSCMessage& m, std::string_view address) {
  if (m.address != address || m.arguments.size() < 6) return std::nullopt;
  const std::string* laneText = m.arguments[0].stringValue();
  if (!laneText) return std::nullopt;
  auto lane = Uuid::parse(*laneText);
  if (!lane) return std::nullopt;
  const auto hash = m.arguments[1].intValue();
  const auto index = m.arguments[2].intValue();
  const auto count = m.arguments[3].intValue();
  const auto size = m.arguments[4].intValue();
  const OSCBlob* data = m.arguments[5].blobValue();
  if (!hash || !index || !count || !size || !data) return std::nullopt;
  if (*index < 0 || *count < 1 || *index >= *count) return std::nullopt;
  if (*count > ScoreBlob::kMaxChunks || *size < 0 || *size > ScoreBlob::kMaxUncompressedSize)
    return std::nullopt;
  return ScoreChunk{*lane, uint32_t(uint64_t(*hash)), *index, *count, *size, *data};
}

ScoreAssembly::ScoreAssembly(const ScoreChunk& first)
    : hash(first.hash),
      count(first.count),
      uncompressedSize(first.uncompressedSize),
      chunks(size_t(first.count)) {
  chunks[size_t(first.index)] = first.data;
}

bool ScoreAssembly::add(const ScoreChunk& c) {
  if (c.hash != hash || c.count != count || c.index < 0 || c.index >= count) return false;
  chunks[size_t(c.index)] = c.data;
  return true;
}

bool ScoreAssembly::isComplete() const {
  for (const auto& c : chunks)
    if (!c) return false;
  return true;
}

std::vector<int64_t> ScoreAssembly::missing() const {
  std::vector<int64_t> out;
  for (size_t i = 0; i < chunks.size(); ++i)
    if (!chunks[i]) out.push_back(int64_t(i));
  return out;
}

int64_t ScoreAssembly::received() const {
  return count - int64_t(missing().size());
}

std::string ScoreAssembly::data() const {
  std::string joined;
  for (const auto& c : chunks)
    if (c) joined += *c;
  return deflate::decompress(joined, uint64_t(uncompressedSize));
}

}  // namespace tavrin
