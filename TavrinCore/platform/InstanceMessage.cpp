#include "TavrinCore/platform/InstanceMessage.h"

#include <cstdint>

#include <fmt/format.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Texts.h"

namespace tavrin {

namespace T = texts::platform;

namespace {

void putU16(std::string& out, size_t value) {
  out += static_cast<char>((value >> 8) & 0xff);
  out += static_cast<char>(value & 0xff);
}

void putText(std::string& out, std::string_view text) {
  putU16(out, text.size());
  out += text;
}

uint32_t readU32(std::string_view bytes) {
  return (uint32_t(uint8_t(bytes[0])) << 24) | (uint32_t(uint8_t(bytes[1])) << 16) |
         (uint32_t(uint8_t(bytes[2])) << 8) | uint32_t(uint8_t(bytes[3]));
}

// Reads the body front to back; any short read or broken rule fails it.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : rest_(body) {}
  std::optional<uint8_t> byte() {
    if (rest_.empty()) return std::nullopt;
    const auto b = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::optional<size_t> u16() {
    auto high = byte();
    if (!high) return std::nullopt;
    auto low = byte();
    if (!low) return std::nullopt;
    return size_t(*high) << 8 | *low;
  }
  std::optional<std::string> text(size_t cap) {
    auto length = u16();
    if (!length || *length == 0 || *length > cap || *length > rest_.size()) return std::nullopt;
    std::string out(rest_.substr(0, *length));
    rest_.remove_prefix(*length);
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
  }
  bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

bool validCommand(std::string_view id) {
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

namespace InstanceMessage {

std::string encode(const InstanceRequest& request) {
  if (request.paths.size() > maxPaths)
    throw Error(fmt::format(fmt::runtime(T::kInstanceTooManyFiles), maxPaths));
  std::string body;
  body += static_cast<char>((request.safeStart ? 1 : 0) | (request.perform ? 2 : 0));
  if (request.perform) {
    if (request.perform->empty() || request.perform->size() > maxCommand ||
        !validCommand(*request.perform))
      throw Error(fmt::format(fmt::runtime(T::kInstanceBadCommand), *request.perform));
    putText(body, *request.perform);
  }
  putU16(body, request.paths.size());
  for (const auto& path : request.paths) {
    if (path.empty() || path.size() > maxPath || path.front() != '/' ||
        path.find('\0') != std::string::npos)
      throw Error(fmt::format(fmt::runtime(T::kInstanceBadPath), path));
    putText(body, path);
  }
  if (body.size() > maxFrame)
    throw Error(fmt::format(fmt::runtime(T::kInstanceTooManyFiles), maxPaths));
  std::string frame;
  const auto size = static_cast<uint32_t>(body.size());
  frame += static_cast<char>(size >> 24);
  frame += static_cast<char>((size >> 16) & 0xff);
  frame += static_cast<char>((size >> 8) & 0xff);
  frame += static_cast<char>(size & 0xff);
  return frame + body;
}

std::optional<InstanceRequest> decodeBody(std::string_view body) {
  if (body.size() > maxFrame) return std::nullopt;
  BodyReader reader(body);
  const auto flags = reader.byte();
  if (!flags || (*flags & ~uint8_t(3)) != 0) return std::nullopt;
  InstanceRequest request;
  request.safeStart = (*flags & 1) != 0;
  if (*flags & 2) {
    auto command = reader.text(maxCommand);
    if (!command || !validCommand(*command)) return std::nullopt;
    request.perform = std::move(*command);
  }
  const auto count = reader.u16();
  if (!count || *count > maxPaths) return std::nullopt;
  request.paths.reserve(*count);
  for (size_t i = 0; i < *count; ++i) {
    auto path = reader.text(maxPath);
    if (!path || path->front() != '/') return std::nullopt;
    request.paths.push_back(std::move(*path));
  }
  if (!reader.atEnd()) return std::nullopt;
  return request;
}

}  // namespace InstanceMessage

void InstanceMessageReader::append(std::string_view bytes) {
  if (failed_) return;
  // Never hold more than one frame and its length: a peer that streams
  // without end is cut off instead of filling memory.
  if (buffer_.size() + bytes.size() > InstanceMessage::maxFrame + 4) {
    failed_ = true;
    buffer_.clear();
    return;
  }
  buffer_.append(bytes);
}

std::optional<InstanceRequest> InstanceMessageReader::take() {
  if (failed_ || buffer_.size() < 4) return std::nullopt;
  const uint32_t length = readU32(buffer_);
  if (length == 0 || length > InstanceMessage::maxFrame) {
    failed_ = true;
    buffer_.clear();
    return std::nullopt;
  }
  if (buffer_.size() < 4 + size_t(length)) return std::nullopt;
  auto request = InstanceMessage::decodeBody(std::string_view(buffer_).substr(4, length));
  buffer_.erase(0, 4 + size_t(length));
  if (!request) {
    failed_ = true;
    buffer_.clear();
  }
  return request;
}

}  // namespace tavrin
