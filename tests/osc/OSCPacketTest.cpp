#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TavrinCore/osc/OSCPacket.h"

namespace tavrin {

namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(char(b));
  return s;
}

std::string refusal(std::string_view data) {
  try {
    OSCPacket::decode(data);
  } catch (const OSCDecodeError& e) {
    EXPECT_EQ(std::string(e.what()), "OSC: " + e.reason());
    return e.reason();
  }
  return "(decoded)";
}

}  // namespace

TEST(OSCCodec, EncodesTheDocumentedLayouts) {
  EXPECT_EQ(OSCMessage("/a").encode(), bytes({'/', 'a', 0, 0, ',', 0, 0, 0}));
  EXPECT_EQ(OSCMessage("/x", {1, "hi"}).encode(),
            bytes({'/', 'x', 0, 0, ',', 'i', 's', 0, 0, 0, 0, 1, 'h', 'i', 0, 0}));
  struct Case {
    size_t blobBytes;
    size_t argumentBytes;
  };
  for (const Case& c : {Case{5, 12}, Case{8, 12}, Case{0, 4}}) {
    SCOPED_TRACE(c.blobBytes);
    const auto m = OSCMessage("/b", {OSCValue::blob(std::string(c.blobBytes, 'z'))}).encode();
    EXPECT_EQ(m.size(), 8 + c.argumentBytes);
  }
  // Flags, nil and impulse carry a tag and no bytes.
  const OSCMessage flags("/f", {true, false, OSCValue::nil(), OSCValue::impulse()});
  EXPECT_EQ(flags.encode(), bytes({'/', 'f', 0, 0, ',', 'T', 'F', 'N', 'I', 0, 0, 0}));
  EXPECT_EQ(OSCPacket::decode(flags.encode()), OSCPacket(flags));
}

TEST(OSCCodec, EveryArgumentTypeRoundTrips) {
  const OSCMessage m(
      "/tavrin/all",
      {int32_t(-7), 1.5f, "text", OSCValue::blob(std::string("\0\1\2", 3)), int64_t(-1234567890123),
       2.25, OSCTimetag{0x0123456789abcdefull}, true, false, OSCValue::nil(), OSCValue::impulse()});
  EXPECT_EQ(OSCPacket::decode(m.encode()), OSCPacket(m));
  // Nested bundles decode, and messages() walks them depth first.
  OSCBundle inner{OSCTimetag::immediate(), {OSCMessage("/b"), OSCMessage("/c", {3})}};
  OSCBundle outer{OSCTimetag{5}, {OSCMessage("/a"), inner, OSCMessage("/d")}};
  const OSCPacket decoded = OSCPacket::decode(OSCPacket(outer).encode());
  EXPECT_EQ(decoded, OSCPacket(outer));
  std::vector<std::string> order;
  for (const auto& msg : decoded.messages()) order.push_back(msg.address);
  EXPECT_EQ(order, (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
  // An empty bundle (header and time tag) is valid.
  EXPECT_EQ(OSCPacket::decode(OSCPacket(OSCBundle{}).encode()).messages().size(), 0u);
}

TEST(OSCCodec, RefusesMalformedDatagramsWithTheirReason) {
  const std::string addrOnly = bytes({'/', 'a', 0, 0});
  const std::string withTags = addrOnly + bytes({',', 'i', 0, 0});
  const std::string header = bytes({'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1});
  struct Case {
    const char* name;
    std::string data;
    std::string reason;
  };
  const Case cases[] = {
      {"empty", "", "packet shorter than 4 bytes"},
      {"three bytes", "/ab", "packet shorter than 4 bytes"},
      {"six bytes", bytes({'/', 'a', 0, 0, ',', 0}), "packet length 6 is not a multiple of 4"},
      {"no slash", bytes({'a', 0, 0, 0, ',', 0, 0, 0}), "address 'a' does not start with '/'"},
      {"address only", addrOnly, "message '/a' has no type-tag string"},
      {"no comma", addrOnly + bytes({'i', 0, 0, 0}), "type-tag string 'i' does not start with ','"},
      {"unterminated", bytes({'/', 'a', 'b', 'c'}), "unterminated string"},
      {"missing int", withTags, "argument runs past the end of the packet"},
      {"unknown tag", addrOnly + bytes({',', 'x', 0, 0}), "unknown type tag 'x' in ',x'"},
      {"huge blob", addrOnly + bytes({',', 'b', 0, 0, 0x7f, 0xff, 0xff, 0xff}),
       "blob size 2147483647 exceeds the 0 bytes left"},
      {"blob padding", addrOnly + bytes({',', 'b', 0, 0, 0, 0, 0, 3, 1, 2}),
       "packet length 14 is not a multiple of 4"},
      {"blob padding past end", addrOnly + bytes({',', 'b', 0, 0, 0, 0, 0, 5, 1, 2, 3, 4}),
       "blob size 5 exceeds the 4 bytes left"},
      {"trailing", withTags + bytes({0, 0, 0, 1, 9, 9, 9, 9}), "4 trailing bytes after the packet"},
      {"not a bundle", bytes({'#', 'x', 0, 0}), "'#x' is not a bundle header"},
      {"element align", header + bytes({0, 0, 0, 6, 0, 0, 0, 0}),
       "bundle element size 6 is not a multiple of 4"},
      {"element too long", header + bytes({0, 0, 0, 16, 0, 0, 0, 0}),
       "bundle element size 16 exceeds the 4 bytes left"},
      {"element empty", header + bytes({0, 0, 0, 0}), "packet shorter than 4 bytes"},
      {"element trailing",
       header + bytes({0, 0, 0, 16}) + withTags + bytes({0, 0, 0, 1, 0, 0, 0, 0}),
       "bundle element has 4 trailing bytes"},
      {"element length cut", header + bytes({0, 0}), "packet length 18 is not a multiple of 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.data), c.reason);
  }
}

TEST(OSCCodec, DeepBundlesAreRefusedBeforeTheStackSuffers) {
  OSCPacket p = OSCMessage("/deep");
  for (int i = 0; i < OSCPacket::kMaxBundleDepth; ++i) p = OSCBundle{OSCTimetag{}, {p}};
  EXPECT_NO_THROW(OSCPacket::decode(p.encode()));
  p = OSCBundle{OSCTimetag{}, {p}};
  EXPECT_EQ(refusal(p.encode()), "bundles nested deeper than 8 levels");
}

TEST(OSCCodec, StringsAreReadLeniently) {
  // "S" is a synonym of "s"; invalid UTF-8 becomes U+FFFD.
  const std::string m =
      bytes({'/', 'a', 0, 0, ',', 'S', 's', 0, 'o', 'k', 0, 0, 'a', 0xff, 'b', 0});
  const auto decoded = OSCPacket::decode(m).messages().at(0);
  EXPECT_EQ(*decoded.arguments[0].stringValue(), "ok");
  EXPECT_EQ(*decoded.arguments[1].stringValue(),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(decoded.arguments[0].typeTag(), 's');
}

TEST(OSCValueReaders, FollowTheLenientTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    OSCValue value;
    std::optional<int64_t> i;
    std::optional<bool> b;
  };
  const Case cases[] = {
      {"float 2.5", 2.5f, 3, true},
      {"float -2.5", -2.5f, -3, true},
      {"double 1e19", 1e19, std::numeric_limits<int64_t>::max(), true},
      {"double -1e19", -1e19, std::numeric_limits<int64_t>::min(), true},
      {"float NaN", float(nan), std::nullopt, true},
      {"double -0", -0.0, 0, false},
      {"true", true, 1, true},
      {"string", "true", std::nullopt, std::nullopt},
      {"nil", OSCValue::nil(), std::nullopt, false},
      {"impulse", OSCValue::impulse(), std::nullopt, true},
      {"int64", int64_t(1) << 40, int64_t(1) << 40, true},
      {"timetag", OSCTimetag{9}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.intValue(), c.i);
    EXPECT_EQ(c.value.boolValue(), c.b);
  }
  EXPECT_EQ(OSCValue(0.0), OSCValue(-0.0));
  EXPECT_FALSE(OSCValue(nan) == OSCValue(nan));
  EXPECT_FALSE(OSCValue::nil() == OSCValue::impulse());
  EXPECT_FALSE(OSCValue(int32_t(1)) == OSCValue(int64_t(1)));
}

TEST(OSCTimetags, ConvertFromAndToUnixTime) {
  EXPECT_EQ(OSCTimetag::fromUnixTime(0).raw, 2208988800ull << 32);
  EXPECT_EQ(OSCTimetag::fromUnixTime(0).unixTime(), 0.0);
  EXPECT_TRUE(OSCTimetag::immediate().isImmediate());
  EXPECT_NEAR(OSCTimetag::fromUnixTime(1.5).unixTime(), 1.5, 1e-9);
  // Before 1900 the seconds are 0 and the fraction is kept.
  EXPECT_EQ(OSCTimetag::fromUnixTime(-2208988800.0 - 0.5).raw >> 32, 0u);
}

}  // namespace tavrin
