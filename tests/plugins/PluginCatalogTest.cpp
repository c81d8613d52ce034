#include <gtest/gtest.h>

#include "PluginTestSupport.h"
#include "TavrinCore/plugins/PluginCatalog.h"
#include "TavrinCore/plugins/PluginUnit.h"

namespace tavrin {

using namespace test;

TEST(PluginCatalog, ListsStereoEffectsUnderTheirVendorsAndRefusesOthers) {
  useTestPlugins();
  const PluginCatalog catalog = PluginCatalog::installed();
  struct Case {
    const char* uri;
    const char* vendor;
    const char* name;
  };
  const Case listed[] = {{kBalance, "Robin Gareus", "Stereo Balance Control"},
                         {kLimiter, "Robin Gareus", nullptr},
                         {kAmbience, "David Robillard", nullptr},
                         {kDelay, "David Robillard", nullptr},
                         {kBroken, "Tavrin Tests", "Broken Pass"}};
  const auto groups = catalog.byVendor();
  for (const auto& c : listed) {
    SCOPED_TRACE(c.uri);
    const PluginComponent component = installed(c.uri);
    EXPECT_TRUE(catalog.contains(component));
    EXPECT_EQ(component.vendor, c.vendor);
    if (c.name) {
      EXPECT_EQ(component.name, c.name);
    }
    EXPECT_EQ(component.type, "aufx");
    for (const auto* code : {&component.subtype, &component.manufacturer}) {
      ASSERT_EQ(code->size(), 4u);
      for (char ch : *code) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)));
    }
    bool inGroup = false;
    for (const auto& [vendor, entries] : groups)
      for (const auto& e : entries) inGroup |= vendor == c.vendor && e.component == component;
    EXPECT_TRUE(inGroup);
  }
  // Codes are stable: the same URI always gives the same component.
  EXPECT_EQ(installed(kBalance), installed(kBalance));
  EXPECT_NE(installed(kBalance).subtype + installed(kBalance).manufacturer,
            installed(kLimiter).subtype + installed(kLimiter).manufacturer);

  const PluginComponent amp = installed(kAmp);
  EXPECT_EQ(amp.name, "Simple Amplifier");
  EXPECT_FALSE(catalog.contains(amp));
  try {
    PluginUnit unit(amp, 48000);
    ADD_FAILURE() << "a mono effect was loaded";
  } catch (const PluginError& e) {
    EXPECT_EQ(e.kind(), PluginError::Kind::notStereo);
    EXPECT_EQ(e.message(), amp.displayName() + " does not take stereo in and out");
  }
  const PluginComponent missing{"aufx", "zzzz", "yyyy", "Gone", "Nobody"};
  try {
    PluginUnit unit(missing, 48000);
    ADD_FAILURE() << "a missing effect was loaded";
  } catch (const PluginError& e) {
    EXPECT_EQ(e.message(), "Nobody Gone is not installed on this computer");
  }
  // The system's own effects: packaged stand-ins, and the sample delay of our own.
  for (const auto* c : {&PluginComponent::delay(), &PluginComponent::peakLimiter(),
                        &PluginComponent::reverb2(), &PluginComponent::sampleDelay()})
    EXPECT_NO_THROW(PluginUnit(*c, 48000)) << c->displayName();
}

TEST(PluginCatalog, GroupsSortVendorsAndNamesWithoutCase) {
  PluginCatalog catalog;
  auto entry = [](const char* vendor, const char* name) {
    return PluginCatalog::Entry{{"aufx", "abcd", "efgh", name, vendor}, false};
  };
  catalog.entries = {entry("beta", "Zed"), entry("Alpha", "b"), entry("alpha", "x"),
                     entry("Alpha", "B"), entry("Alpha", "a")};
  const auto groups = catalog.byVendor();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].first, "Alpha");
  EXPECT_EQ(groups[1].first, "alpha");
  EXPECT_EQ(groups[2].first, "beta");
  ASSERT_EQ(groups[0].second.size(), 3u);
  EXPECT_EQ(groups[0].second[0].component.name, "a");
  EXPECT_EQ(groups[0].second[1].component.name, "b");  // equal names keep catalog order
  EXPECT_EQ(groups[0].second[2].component.name, "B");
  EXPECT_EQ(groups[0].second[0].id(), "efgh/abcd/aufx");
  EXPECT_TRUE(PluginCatalog{}.byVendor().empty());
}

}  // namespace tavrin
