#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TavrinCore/platform/Published.h"

namespace tavrin {

TEST(Published, NotifiesWillChangeThenValue) {
  Published<int> tempo(120);
  std::vector<std::string> events;
  auto will = tempo.onWillChange([&] { events.push_back("will " + std::to_string(*tempo)); });
  auto did = tempo.subscribe([&](const int& v) { events.push_back("did " + std::to_string(v)); });
  tempo.set(96);
  EXPECT_FALSE(tempo.setIfChanged(96));
  tempo.set(96);
  EXPECT_EQ(events, (std::vector<std::string>{"will 120", "did 96", "will 96", "did 96"}));
}

TEST(Published, SubscriptionsEndWhenDroppedEvenAfterTheSignal) {
  int calls = 0;
  Subscription kept;
  {
    Published<int> value;
    auto sub = value.subscribe([&](const int&) { ++calls; });
    kept = value.subscribe([&](const int&) { ++calls; });
    value.set(1);
    EXPECT_EQ(calls, 2);
    sub.cancel();
    value.set(2);
    EXPECT_EQ(calls, 3);
  }
  kept.cancel();  // the signal is gone: nothing happens
  SUCCEED();
}

TEST(Signal, CallbackMayUnsubscribeAnother) {
  Signal<int> signal;
  std::vector<int> seen;
  Subscription second;
  auto first = signal.subscribe([&](const int& v) {
    seen.push_back(v);
    second.cancel();
  });
  second = signal.subscribe([&](const int& v) { seen.push_back(-v); });
  signal.emit(5);
  EXPECT_EQ(seen, (std::vector<int>{5}));
  EXPECT_EQ(signal.subscriberCount(), 1u);
}

}  // namespace tavrin
