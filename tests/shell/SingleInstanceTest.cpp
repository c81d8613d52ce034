#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "Tavrin/SingleInstance.h"
#include "shell/QtApp.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

// The running instance, serving from a thread of its own so that a launch on
// the test's thread can wait for its answer.
struct RunningInstance {
  explicit RunningInstance(const std::filesystem::path& folder) {
    thread.start();
    instance = new app::SingleInstance(folder);
    instance->moveToThread(&thread);
    QMetaObject::invokeMethod(
        instance,
        [this] {
          outcome = instance->claim({}).outcome;
          instance->onRequest = [this](const InstanceRequest& r) {
            received.push_back(r);
            return !r.perform || *r.perform != "app.quit";
          };
        },
        Qt::BlockingQueuedConnection);
  }
  ~RunningInstance() {
    QMetaObject::invokeMethod(
        instance, [this] { delete instance; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }
  QThread thread;
  app::SingleInstance* instance = nullptr;
  app::SingleInstance::Outcome outcome = app::SingleInstance::Outcome::failed;
  std::vector<InstanceRequest> received;  // read only after the launch returned
};

}  // namespace

TEST(SingleInstance, HandsOver) {
  test::qtApp();
  test::TempDir dir;
  RunningInstance running(dir.path());
  ASSERT_EQ(running.outcome, app::SingleInstance::Outcome::serving);

  app::SingleInstance second(dir.path());
  const InstanceRequest files{false, std::nullopt, {"/shows/Friday/Friday.zararureze"}};
  EXPECT_EQ(second.claim(files).outcome, app::SingleInstance::Outcome::handedOver);
  EXPECT_EQ(second.claim({false, "transport.toggle-play", {}}).outcome,
            app::SingleInstance::Outcome::handedOver);
  EXPECT_EQ(second.claim({false, "app.quit", {}}).outcome, app::SingleInstance::Outcome::refused);
  ASSERT_EQ(running.received.size(), 3u);
  EXPECT_EQ(running.received[0], files);
  EXPECT_EQ(running.received[1].perform, "transport.toggle-play");
}

TEST(SingleInstance, TakesOverStale) {
  test::qtApp();
  test::TempDir dir;
  {
    app::SingleInstance probe(dir.path());
    // A socket file nobody listens on, as a killed instance leaves it.
    const std::string path = probe.socketPath().string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
    const auto claim = probe.claim({false, "transport.play", {}});
    EXPECT_EQ(claim.outcome, app::SingleInstance::Outcome::noInstance);
    EXPECT_EQ(claim.message, "Pellion is not running.");
  }
  RunningInstance running(dir.path());
  EXPECT_EQ(running.outcome, app::SingleInstance::Outcome::serving);
  app::SingleInstance third(dir.path());
  EXPECT_EQ(third.claim({true, std::nullopt, {}}).outcome,
            app::SingleInstance::Outcome::handedOver);
}

}  // namespace tavrin
