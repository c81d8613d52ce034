#include <gtest/gtest.h>

#include "TavrinCore/osc/ServiceDirectory.h"

namespace tavrin {

TEST(ServiceDirectory, InProcessBrowsingSeesAdvertsSortedAndRenamesCollisions) {
  InProcessServiceDirectory directory;
  std::vector<std::string> logs;
  directory.setOnLog([&](const std::string& l) { logs.push_back(l); });
  std::vector<std::vector<std::string>> seen;
  auto handle = directory.browse(
      "_tavrin._udp",
      [&](const std::vector<FoundService>& list) {
        std::vector<std::string> names;
        for (auto& f : list) names.push_back(f.name);
        seen.push_back(names);
      },
      nullptr);
  auto b = directory.makeAdvertiser();
  auto a = directory.makeAdvertiser();
  auto dup = directory.makeAdvertiser();
  b->advertise("B rig", "_tavrin._udp", 9000);
  a->advertise("A rig", "_tavrin._udp", 9001);
  dup->advertise("A rig", "_tavrin._udp", 9002);
  EXPECT_EQ(seen.back(), (std::vector<std::string>{"A rig", "A rig (2)", "B rig"}));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], "OSC: the name \"A rig\" is taken; advertised as \"A rig (2)\"");
  a.reset();
  b.reset();
  dup.reset();
  EXPECT_TRUE(seen.back().empty());  // the last rig gone: an empty list
}

TEST(ServiceDirectory, AvahiWithoutADaemonLogsOnceAndFindsNothing) {
  std::vector<std::string> logs;
  AvahiServiceDirectory avahi([&](const std::string& l) { logs.push_back(l); });
  auto advertiser = avahi.makeAdvertiser();
  advertiser->advertise("Rig", "_tavrin._udp", 9000);
  std::vector<FoundService> found{{"x", "", "", 0}};
  auto handle = avahi.browse(
      "_tavrin._udp", [&](const std::vector<FoundService>& l) { found = l; }, nullptr);
  // With a daemon on this machine the rig may well be found; without one the
  // directory says so once and the list stays empty.
  if (!logs.empty()) {
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_TRUE(found.empty());
  }
}

}  // namespace tavrin
