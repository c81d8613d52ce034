#include <gtest/gtest.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/SecretStore.h"
#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/shell/RigLink.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

struct FakeServer : RigLinkServer {
  bool running = false;
  std::string name, passphrase;
  bool allowRemote = false;
  int64_t port = 0;
  int starts = 0;
  bool isRunning() const override { return running; }
  void setName(const std::string& n) override { name = n; }
  void setAllowRemote(bool a) override { allowRemote = a; }
  void setPassphrase(const std::string& p) override { passphrase = p; }
  void start(uint16_t p) override {
    running = true;
    port = p;
    ++starts;
  }
  void stop() override { running = false; }
};

struct Fixture {
  test::TempDir dir;
  UserDefaults defaults{dir.path()};
  std::unique_ptr<SecretStore> secrets = SecretStore::inMemory();
  std::vector<std::string> log;
  RigLink link{defaults, *secrets, "stagebox", [this](const std::string& l) { log.push_back(l); }};
  FakeServer server;
  Fixture() { link.attach(&server); }
};

}  // namespace

TEST(RigLink, FirstReadStoresTheNameAndKeepsRemoteControlClosed) {
  Fixture f;
  const auto s = f.link.stored();
  EXPECT_EQ(s, (StoredRigSettings{"stagebox", 9000, false, ""}));
  EXPECT_EQ(f.defaults.string("rigName"), "stagebox");
  EXPECT_FALSE(f.defaults.has("rigAllowRemote"));
}

TEST(RigLink, PlainPassphraseIsMovedOutOfTheSettingsFile) {
  Fixture f;
  f.defaults.set("rigPassphrase", "open sesame");
  EXPECT_EQ(f.link.stored().passphrase, "open sesame");
  EXPECT_FALSE(f.defaults.has("rigPassphrase"));
  EXPECT_EQ(readWholeFile(f.defaults.file()).find("open sesame"), std::string::npos);
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0],
            "Rig link: no secret service here — the passphrase is kept only until Pellion quits; "
            "enter it again after the next start");
  f.link.stored();
  EXPECT_EQ(f.log.size(), 1u);
}

TEST(RigLink, RemoteControlNeedsTheSwitchAndAPassphrase) {
  Fixture f;
  f.link.start();
  EXPECT_FALSE(f.server.allowRemote);
  f.link.setAllowRemote(true);
  EXPECT_FALSE(f.server.allowRemote);  // no passphrase yet
  f.link.setPassphrase("words");
  EXPECT_TRUE(f.server.allowRemote);
  EXPECT_EQ(f.server.starts, 1);  // no restart for either
  ASSERT_EQ(f.log.size(), 1u);    // kept in memory only: the user is told
  EXPECT_EQ(f.log[0].find("words"), std::string::npos);
  f.link.setPassphrase("");
  EXPECT_FALSE(f.server.allowRemote);
}

TEST(RigLink, ShowPortRunsWhileOpenAndNeverOpensRemoteControl) {
  Fixture f;
  f.link.start();
  f.link.applyShowValues(std::nullopt, 9100, true);
  EXPECT_EQ(f.server.port, 9100);
  EXPECT_EQ(f.defaults.integer("rigPort"), std::nullopt);
  EXPECT_EQ(f.link.stored().port, 9000);
  EXPECT_FALSE(f.server.allowRemote);
  EXPECT_EQ(f.log, (std::vector<std::string>{
                       "Rig link: the show asks for remote control; it stays as this computer "
                       "has it",
                       "Rig link: the show's port 9100 while it is open (this computer keeps 9000)",
                   }));
  f.link.dropShowValues();
  EXPECT_EQ(f.server.port, 9000);

  // Opened here, a show may close it.
  f.link.setPassphrase("words");
  f.link.setAllowRemote(true);
  EXPECT_TRUE(f.server.allowRemote);
  f.link.applyShowValues(std::nullopt, std::nullopt, false);
  EXPECT_FALSE(f.server.allowRemote);
  EXPECT_TRUE(f.defaults.boolean("rigAllowRemote").value_or(false));
}

TEST(RigLink, SettersStoreAndRestartOnlyWhenSomethingChanged) {
  Fixture f;
  f.link.start();
  const int64_t generation = f.link.generation();
  f.link.setName("stagebox");
  EXPECT_EQ(f.link.generation(), generation);
  f.link.setPort(0);
  f.link.setPort(70000);
  EXPECT_EQ(f.server.starts, 1);
  f.defaults.set("rigLinkEnabled", false);
  f.link.setPort(9200);
  EXPECT_EQ(f.server.starts, 1);
  EXPECT_EQ(f.defaults.integer("rigPort"), 9200);
  f.link.setEnabled(true);
  EXPECT_EQ(f.server.port, 9200);
  f.link.setName("FOH");
  EXPECT_EQ(f.server.name, "FOH");
  EXPECT_EQ(f.server.starts, 3);
  f.link.setEnabled(false);
  EXPECT_FALSE(f.server.running);
}

TEST(RigLink, LaunchKeepsAShowsValuesAsRunningValues) {
  Fixture f;
  f.link.startAtLaunch("Show name", 9100, true, "");
  EXPECT_EQ(f.server.port, 9100);
  EXPECT_EQ(f.server.name, "Show name");
  EXPECT_FALSE(f.server.allowRemote);
  EXPECT_EQ(f.link.effectivePort(), 9100);
  EXPECT_EQ(f.link.stored(), (StoredRigSettings{"stagebox", 9000, false, ""}));
  f.link.startAtLaunch("Again", 1, false, "");  // running already: nothing
  EXPECT_EQ(f.server.starts, 1);
}

}  // namespace tavrin
