#include "TavrinCore/realtime/HandOver.h"

#include <gtest/gtest.h>

#include "TavrinCore/realtime/RealtimeScope.h"

namespace tavrin {

namespace {

// Counts its destructions, so the test sees exactly when the main side frees.
struct Counted {
  explicit Counted(int value, int* destroyed) : value(value), destroyed(destroyed) {}
  ~Counted() { ++*destroyed; }
  int value;
  int* destroyed;
};

}  // namespace

TEST(HandOver, FreesOnlyWhatWasPostedBeforeTheAcknowledgedObject) {
  int destroyed = 0;
  HandOver<Counted> slot;
  auto adopt = [&] {
    RealtimeScope scope;
    return slot.adopt();
  };
  EXPECT_EQ(adopt(), nullptr);

  slot.post(1, std::make_shared<Counted>(1, &destroyed));
  slot.post(2, std::make_shared<Counted>(2, &destroyed));
  EXPECT_EQ(destroyed, 0);  // nothing acknowledged yet
  EXPECT_EQ(adopt()->value, 2);
  EXPECT_EQ(slot.acknowledged(), 2);
  EXPECT_EQ(destroyed, 0);  // frees happen on the main side only

  slot.post(3, std::make_shared<Counted>(3, &destroyed));
  EXPECT_EQ(destroyed, 1);  // box 1 went; 2 is still read by the render side
  EXPECT_EQ(slot.retained(), 2u);
  {
    RealtimeScope scope;
    EXPECT_EQ(slot.current()->value, 2);
  }

  EXPECT_EQ(adopt()->value, 3);
  EXPECT_EQ(adopt()->value, 3);  // adopting again changes nothing
  slot.collect();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(slot.retained(), 1u);

  slot.post(4, nullptr);  // "nothing to play"
  EXPECT_EQ(adopt(), nullptr);
  slot.collect();
  EXPECT_EQ(destroyed, 3);
}

}  // namespace tavrin
