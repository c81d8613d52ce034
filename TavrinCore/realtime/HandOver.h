#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "TavrinCore/realtime/AtomicInt64.h"

namespace tavrin {

// Hands whole immutable objects (guide tables, gain envelope tables) from the
// main side to the render thread, and takes them back only when the render
// thread has let them go.
//
// The poster keeps every posted object in a list, in posting order, and stores
// the address of its entry in the slot. At the start of a cycle the render
// thread adopts whatever the slot holds and acknowledges the entry's id. The
// poster then frees every object posted before the acknowledged one. So the
// render thread never frees anything and never sees an object change, and an
// object it still reads is never freed under it: everything from the
// acknowledged entry on stays alive.
template <class T>
class HandOver {
 public:
  HandOver() : slot_(0), ack_(0) {}
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;
  // The render thread must have stopped reading before the owner goes away.
  ~HandOver() = default;

  // Main side. Ids must grow from one post to the next; 0 is never used (the
  // acknowledgement starts at 0 for "nothing adopted yet"). A null value posts
  // "nothing": the render thread adopts a null object.
  void post(int64_t id, std::shared_ptr<const T> value) {
    entries_.push_back(std::make_unique<Entry>(Entry{id, std::move(value)}));
    slot_.store(static_cast<int64_t>(reinterpret_cast<intptr_t>(entries_.back().get())));
    collect();
  }

  // Main side: frees what was posted before the acknowledged entry. Nothing is
  // freed when no listed entry carries the acknowledged id.
  // An entry whose id is `keep` (0: none) stays too, and everything after
  // it: the render thread may still read an older object it holds on to.
  void collect(int64_t keep = 0) {
    const int64_t acked = ack_.load();
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i]->id == acked || (keep != 0 && entries_[i]->id == keep)) {
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  // Main side: the id the render thread acknowledged last (0 before any).
  int64_t acknowledged() const { return ack_.load(); }
  // Main side: how many posted objects are still kept alive.
  size_t retained() const { return entries_.size(); }
  // Main side: the newest object posted, or null.
  std::shared_ptr<const T> latest() const {
    return entries_.empty() ? nullptr : entries_.back()->value;
  }

  // Render thread: no allocation, no locks. Adopts the newest posted object
  // when it differs from the one adopted before, and returns the adopted one
  // (null before anything was posted, or when null was posted).
  const T* adopt() noexcept {
    const int64_t word = slot_.load();
    if (word != 0 && word != adoptedWord_) {
      const Entry* entry = reinterpret_cast<const Entry*>(static_cast<intptr_t>(word));
      adoptedWord_ = word;
      adopted_ = entry->value.get();
      ack_.store(entry->id);
    }
    return adopted_;
  }

  // Render thread: the object adopted last, without looking at the slot.
  const T* current() const noexcept { return adopted_; }

 private:
  struct Entry {
    int64_t id;
    std::shared_ptr<const T> value;
  };

  AtomicInt64 slot_;
  AtomicInt64 ack_;
  std::vector<std::unique_ptr<Entry>> entries_;  // main side only
  // Render side only.
  int64_t adoptedWord_ = 0;
  const T* adopted_ = nullptr;
};

}  // namespace tavrin
