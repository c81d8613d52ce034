#include <map>

#include <gtest/gtest.h>

#include "TavrinCore/shell/SelfTest.h"

namespace tavrin {

namespace {

std::map<std::string, std::string> environment;
std::optional<std::string> fakeEnv(const char* name) {
  auto it = environment.find(name);
  return it == environment.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace

TEST(SelfTest, ReadsItsVariablesStrictly) {
  environment = {};
  EXPECT_EQ(SelfTest::read(fakeEnv), SelfTest::Settings{});
  environment = {{"TAVRIN_SELFTEST_SECONDS", "2.5"}, {"TAVRIN_SELFTEST_MUTE_INV", "1"},
                 {"TAVRIN_SELFTEST_CLICK", "true"},  {"TAVRIN_SELFTEST_SYNC", "1"},
                 {"TAVRIN_SELFTEST_LAUNCH", "Beat"}, {"TAVRIN_SELFTEST_LAND", "bar"},
                 {"TAVRIN_SELFTEST_RATE", "48000"}};
  const auto s = SelfTest::read(fakeEnv);
  EXPECT_EQ(s.seconds, 2.5);
  EXPECT_TRUE(s.muteInverted);
  EXPECT_FALSE(s.click);
  EXPECT_TRUE(s.syncOut);
  EXPECT_EQ(s.launch, std::nullopt);
  EXPECT_EQ(s.land, Quantization::bar());
  EXPECT_EQ(s.rate, 48000.0);
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"0", 0.0}, {" 2", std::nullopt}, {"48k", std::nullopt}, {"", std::nullopt}, {"1e3", 1000.0}};
  for (const auto& c : cases) EXPECT_EQ(SelfTest::number(std::string(c.text)), c.value) << c.text;
  EXPECT_EQ(SelfTest::playSeconds(-1), 0.0);
  EXPECT_EQ(SelfTest::playSeconds(INFINITY), 1.0);
  EXPECT_EQ(SelfTest::quantization(std::string("bars")), std::nullopt);
}

TEST(SelfTest, MeasurementLines) {
  SelfTest::Measurements m;
  m.seconds = 1.0;
  m.position = "0:01.50";
  m.holdPeakDb = -6.02;
  m.ioBufferFrames = 256;
  m.startLatencyFrames = 512;
  m.clickFrame = 48000;
  EXPECT_EQ(SelfTest::playLine(m),
            "Continuous play 1 s: pos=0:01.50 delta=n/a null hold=-6.0 dB trigger→fire=n/a frames "
            "first audio=512 IO buffer=256 click frame=48000 ltc frame=off");
  SelfTest::SyncOut s;
  s.quarterFrames = 8;
  s.clocks = 48;
  s.songPosition = 4;
  s.windowFrames = 960;
  s.windowMs = 20;
  s.outLatencyMs = 5.333;
  s.packets = 60;
  EXPECT_EQ(SelfTest::syncLine(s),
            "Sync out: MTC off QF=8 clocks=48 SPP=4 lead=n/a ms window=960 fr (20.0 ms) out "
            "latency=5.3 ms packets=60");
  s.mtc = "00:00:01:00";
  s.leadMs = 12.26;
  EXPECT_NE(SelfTest::syncLine(s).find("MTC 00:00:01:00 QF=8"), std::string::npos);
  EXPECT_NE(SelfTest::syncLine(s).find("lead=12.3 ms"), std::string::npos);
  EXPECT_EQ(SelfTest::rateSwitchFailed("the device refused 44100 Hz"),
            "Rate switch failed: the device refused 44100 Hz");
}

}  // namespace tavrin
