#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tavrin {

// A rare line in the system log, prefixed "Pellion: ".
void systemLog(std::string_view sentence);

// An engine-log line: "[HH:mm:ss.SSS] " (local time of day) and the sentence.
std::string engineLogLine(std::chrono::system_clock::time_point when, std::string_view sentence);

}  // namespace tavrin
