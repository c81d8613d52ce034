// Bytes from the single-instance socket: the reader must never crash or grow
// without bound, and every request it hands out must encode back to a frame
// that reads as the same request.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/InstanceMessage.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  // Fed in two pieces, split where the first byte says, to cover partial reads.
  const size_t split = size > 0 ? std::min<size_t>(data[0], size) : 0;
  InstanceMessageReader reader;
  reader.append(input.substr(0, split));
  auto first = reader.take();
  reader.append(input.substr(split));
  for (int i = 0; i < 8; ++i) {
    auto request = first ? std::move(first) : reader.take();
    first.reset();
    if (!request) break;
    for (const auto& path : request->paths) FUZZ_CHECK(!path.empty() && path.front() == '/');
    InstanceMessageReader again;
    again.append(InstanceMessage::encode(*request));
    FUZZ_CHECK(again.take() == request);
  }
  if (auto body = InstanceMessage::decodeBody(input)) {
    InstanceMessageReader again;
    again.append(InstanceMessage::encode(*body));
    FUZZ_CHECK(again.take() == body);
  }
  return 0;
}
