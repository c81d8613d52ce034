#include <gtest/gtest.h>

#include "TavrinCore/platform/PropertyList.h"

namespace tavrin {

TEST(PropertyList, WrittenValuesReadBackAndDamageIsRefused) {
  plist::Dictionary inner;
  inner["über"] = plist::Value{std::string("naïve ♪ 𝄞")};  // non-ASCII: UTF-16 in the file
  inner["flag"] = plist::Value{true};
  inner["off"] = plist::Value{false};
  inner["big"] = plist::Value{uint64_t{1} << 40};
  inner["real"] = plist::Value{-0.125};
  inner["bytes"] = plist::Value{plist::Data{std::string("\0\1\2", 3)}};
  plist::Dictionary top;
  top["inner"] = plist::Value{inner};
  top["list"] = plist::Value{plist::Array{plist::Value{uint64_t{7}}, plist::Value{std::string()}}};
  const plist::Value value{top};
  const std::string bytes = plist::writeBinary(value);
  ASSERT_EQ(bytes.substr(0, 8), "bplist00");
  EXPECT_EQ(plist::readBinary(bytes, 1 << 20), value);

  EXPECT_EQ(plist::readBinary(bytes, bytes.size() - 1), std::nullopt);  // over the cap
  EXPECT_EQ(plist::readBinary(bytes, 1 << 20, 1), std::nullopt);        // deeper than asked
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(plist::readBinary(bytes.substr(0, cut), 1 << 20), std::nullopt);
  }
  // Every single flipped byte either reads as something or is refused; none
  // may take the reader outside the bytes (the sanitizers watch that).
  for (size_t i = 8; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    damaged[i] = static_cast<char>(damaged[i] ^ 0xFF);
    (void)plist::readBinary(damaged, 1 << 20);
  }
  EXPECT_EQ(plist::readBinary("bplist00", 100), std::nullopt);
  EXPECT_EQ(plist::readBinary("<?xml version=\"1.0\"?><plist/>", 100), std::nullopt);
}

}  // namespace tavrin
