#pragma once

#include <functional>
#include <string>
#include <thread>

namespace tavrin {

enum class ThreadPriority {
  utility,  // background work nobody waits on (offline renders): below normal
  normal,
  userInitiated,  // speech and other work the user waits for
  high,           // stem reader, chase
  highest,        // MIDI sender
};

// Names the calling thread. Linux keeps 15 characters; the full label stays
// with the caller.
void setCurrentThreadName(const std::string& name);

// Tries a realtime policy for the calling thread. Machines without the right
// (most desktops, CI) refuse it; the thread then runs at normal priority,
// which is not an error worth telling anyone about.
void trySetCurrentThreadPriority(ThreadPriority priority);

// Starts a thread with a name and a priority attempt.
std::thread startThread(std::string name, ThreadPriority priority, std::function<void()> body);

}  // namespace tavrin
