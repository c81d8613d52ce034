#include <gtest/gtest.h>

#include "TavrinCore/rig/OutputCodecs.h"

namespace tavrin {

TEST(OutputCodecs, ClickPairReadsOnlyTwoSmallChannelNumbers) {
  struct Case {
    const char* text;
    std::optional<OutputRouting> routing;
  };
  const Case cases[] = {
      {"0,2", OutputRouting::deviceChannels(0, 2)},
      {" 4 ,\t1 ", OutputRouting::deviceChannels(4, 1)},
      {"0,,2", OutputRouting::deviceChannels(0, 2)},
      {"+3,2", OutputRouting::deviceChannels(3, 2)},
      {"0,3", std::nullopt},
      {"-1,2", std::nullopt},
      {"0", std::nullopt},
      {"0,2,4", std::nullopt},
      {"a,2", std::nullopt},
      {"0,2x", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999,2", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ClickOutputCodec::decode(c.text), c.routing);
  }
  EXPECT_EQ(ClickOutputCodec::encode(OutputRouting::inherit()), std::nullopt);
  EXPECT_EQ(ClickOutputCodec::encode(OutputRouting::deviceChannels(6, 2)), "6,2");
}

TEST(OutputCodecs, GuideFollowsTheClickUnlessItReadsAsChannels) {
  EXPECT_EQ(GuideOutputCodec::decode("click"), std::nullopt);
  EXPECT_EQ(GuideOutputCodec::decode("Click"), std::nullopt);
  EXPECT_EQ(GuideOutputCodec::decode("junk"), std::nullopt);
  EXPECT_EQ(GuideOutputCodec::decode("2,1"), OutputRouting::deviceChannels(2, 1));
  EXPECT_EQ(GuideOutputCodec::encode(std::nullopt), "click");
  EXPECT_EQ(GuideOutputCodec::encode(OutputRouting::inherit()), "click");
  EXPECT_EQ(GuideOutputCodec::encode(OutputRouting::deviceChannels(2, 2)), "2,2");
  EXPECT_EQ(GuideOutputCodec::channels(std::nullopt), (SetlistRig::Channels{0, 0}));
  EXPECT_EQ(GuideOutputCodec::channels(OutputRouting::deviceChannels(4, 2)),
            (SetlistRig::Channels{4, 2}));
}

TEST(OutputCodecs, PairGainsRoundTripAndSkipWhatDoesNotRead) {
  EXPECT_EQ(OutputPairGainsCodec::encode({{2, 1.5}, {0, -3.0}}), "0:-3.0,2:1.5");
  EXPECT_EQ(OutputPairGainsCodec::encode({}), "");
  EXPECT_EQ(OutputPairGainsCodec::encode({{0, 0.0}}), "0:0.0");
  const auto table = OutputPairGainsCodec::decode("0:-3,2:x,4:inf, 6 : 1.25 ,0:2,8:nan,9,1:2:3");
  EXPECT_EQ(table, (std::map<int64_t, double>{{0, 2.0}, {6, 1.25}}));
  for (double db : {-3.0, 1.5, 0.1, -59.999, 1e-300, 1e300}) {
    const std::map<int64_t, double> gains{{4, db}};
    EXPECT_EQ(OutputPairGainsCodec::decode(OutputPairGainsCodec::encode(gains)), gains) << db;
  }
}

}  // namespace tavrin
