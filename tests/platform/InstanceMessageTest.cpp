#include <gtest/gtest.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/InstanceMessage.h"

namespace tavrin {

namespace {

std::string frame(std::string_view body) {
  std::string out(4, '\0');
  const auto n = static_cast<uint32_t>(body.size());
  out[0] = char(n >> 24), out[1] = char(n >> 16), out[2] = char(n >> 8), out[3] = char(n);
  return out + std::string(body);
}

}  // namespace

TEST(InstanceMessage, RequestsSurviveTheWireEvenInSmallPieces) {
  const InstanceRequest requests[] = {
      {},
      {true, std::nullopt, {"/shows/Friday/Friday.zararureze"}},
      {false, "transport.toggle-play", {}},
      {true, "app.quit", {"/a", "/b c/ü.wav"}},
  };
  InstanceMessageReader reader;
  std::string stream;
  for (const auto& r : requests) stream += InstanceMessage::encode(r);
  std::vector<InstanceRequest> got;
  for (char c : stream) {
    reader.append(std::string_view(&c, 1));
    while (auto r = reader.take()) got.push_back(*r);
  }
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(got, std::vector<InstanceRequest>(std::begin(requests), std::end(requests)));
}

TEST(InstanceMessage, BrokenFramesFailTheConnection) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string oneFile = std::string("\0\0\x01\0\x02/a", 7);
  const Case cases[] = {
      {"zero length", std::string(4, '\0')},
      {"over the cap", std::string("\x7f\xff\xff\xff", 4)},
      {"unknown flag", frame(std::string("\x04\0\0", 3))},
      {"relative path", frame(std::string("\0\0\x01\0\x01x", 6))},
      {"empty path", frame(std::string("\0\0\x01\0\0", 5))},
      {"NUL in path", frame(std::string("\0\0\x01\0\x03/a\0", 7))},
      {"path runs past the end", frame(std::string("\0\0\x01\0\x09/a", 6))},
      {"bytes after the paths", frame(oneFile + "x")},
      {"command with capitals", frame(std::string("\x02\0\x03"
                                                  "App\0\0",
                                                  7))},
      {"too many paths", frame(std::string("\0\x02\x01", 3))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstanceMessageReader reader;
    reader.append(c.bytes);
    EXPECT_FALSE(reader.take());
    EXPECT_TRUE(reader.failed());
    reader.append(InstanceMessage::encode({}));
    EXPECT_FALSE(reader.take());
  }
  InstanceMessageReader reader;
  reader.append(frame(oneFile));
  ASSERT_TRUE(reader.take());
}

TEST(InstanceMessage, EndlessStreamIsCutOff) {
  InstanceMessageReader reader;
  std::string header("\0\x04\0\0", 4);  // announces exactly the cap
  reader.append(header);
  const std::string chunk(64 * 1024, 'x');
  for (int i = 0; i < 5 && !reader.failed(); ++i) reader.append(chunk);
  EXPECT_TRUE(reader.failed());
}

TEST(InstanceMessage, SenderRefusesWhatTheReaderWouldRefuse) {
  InstanceRequest tooMany;
  tooMany.paths.assign(InstanceMessage::maxPaths + 1, "/a");
  EXPECT_THROW(InstanceMessage::encode(tooMany), Error);
  EXPECT_THROW(InstanceMessage::encode({false, std::nullopt, {"relative"}}), Error);
  EXPECT_THROW(InstanceMessage::encode({false, std::nullopt, {"/" + std::string(5000, 'a')}}),
               Error);
  EXPECT_THROW(InstanceMessage::encode({false, "Quit now", {}}), Error);
}

}  // namespace tavrin
