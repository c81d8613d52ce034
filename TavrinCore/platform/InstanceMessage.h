#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// What a second launch hands to the running instance: its safe-start flag,
// one command to perform, and the files to open (absolute paths).
struct InstanceRequest {
  bool safeStart = false;
  std::optional<std::string> perform;
  std::vector<std::string> paths;
  bool operator==(const InstanceRequest&) const = default;
};

// The framing on the instance socket. Anyone who can reach the socket may
// write to it, so the reader trusts nothing: a frame is a 4-byte big-endian
// length and that many bytes, capped; inside, every text is length-prefixed,
// capped and free of NUL bytes, paths are absolute.
//
// Frame body: one flag byte (bit 0 safe start, bit 1 a command follows),
// then the command as text when present, then a 2-byte path count and the
// paths. A text is a 2-byte big-endian length and its bytes.
namespace InstanceMessage {

inline constexpr size_t maxFrame = 256 * 1024;
inline constexpr size_t maxPath = 4096;
inline constexpr size_t maxPaths = 512;
inline constexpr size_t maxCommand = 128;

// The whole frame. Throws Error when the request breaks a cap (too many
// files, a path too long) so the sender can say so instead of sending.
std::string encode(const InstanceRequest& request);

// The body of one frame, or nothing when it breaks a rule.
std::optional<InstanceRequest> decodeBody(std::string_view body);

// The running instance's answer: one byte.
inline constexpr char accepted = 'y';
inline constexpr char refused = 'n';

}  // namespace InstanceMessage

// Collects the bytes of one connection and hands out its request. Once the
// stream breaks a rule the reader stays failed and the connection should
// be dropped.
class InstanceMessageReader {
 public:
  void append(std::string_view bytes);
  // A complete request, taken out of the buffer.
  std::optional<InstanceRequest> take();
  bool failed() const { return failed_; }

 private:
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace tavrin
