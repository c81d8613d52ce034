// Test entry shared by every test program: a test that left a realtime
// violation unclaimed fails, with the first offending call named.
#include <gtest/gtest.h>

#include "support/RealtimeGuard.h"

namespace {

class RealtimeGuardCheck : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { tavrin::test::takeRealtimeViolations(); }
  void OnTestEnd(const testing::TestInfo&) override {
    const auto v = tavrin::test::takeRealtimeViolations();
    if (v.total() > 0) ADD_FAILURE() << "realtime guard: " << tavrin::test::describe(v);
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The check runs before the result printer so a failure it adds is shown
  // with the test it belongs to.
  auto& listeners = testing::UnitTest::GetInstance()->listeners();
  auto* printer = listeners.Release(listeners.default_result_printer());
  listeners.Append(new RealtimeGuardCheck);
  if (printer) listeners.Append(printer);
  return RUN_ALL_TESTS();
}
