#pragma once

// Texts of the application shell: what a launch prints when it hands over to
// the running instance, the safe-start question, the quit question.
namespace tavrin::texts::app {

inline constexpr const char* kInstanceNoAnswer = "The running instance did not answer.";
inline constexpr const char* kInstanceRefused =
    "The running instance does not take that command from outside.";
// {} is the application's name.
inline constexpr const char* kInstanceNotRunning = "{} is not running.";
inline constexpr const char* kUsage = "usage: Tavrin [--safe-start] [--perform ID] [PATH…]";
inline constexpr const char* kUnknownOption = "Ignored: {}";

}  // namespace tavrin::texts::app
