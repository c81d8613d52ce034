#include "TavrinCore/platform/SystemLog.h"

#include <syslog.h>
#include <time.h>

#include <fmt/format.h>

#include "TavrinCore/platform/Texts.h"

namespace tavrin {

void systemLog(std::string_view sentence) {
  const std::string line = std::string(texts::platform::kSystemLogPrefix) + std::string(sentence);
  syslog(LOG_NOTICE, "%s", line.c_str());
}

std::string engineLogLine(std::chrono::system_clock::time_point when, std::string_view sentence) {
  using namespace std::chrono;
  const auto sinceEpoch = when.time_since_epoch();
  const auto secs = duration_cast<seconds>(sinceEpoch);
  auto millis = duration_cast<milliseconds>(sinceEpoch - secs).count();
  time_t t = static_cast<time_t>(secs.count());
  if (millis < 0) {  // before the epoch: borrow a second
    millis += 1000;
    --t;
  }
  tm local{};
  localtime_r(&t, &local);
  return fmt::format("[{:02}:{:02}:{:02}.{:03}] {}", local.tm_hour, local.tm_min, local.tm_sec,
                     millis, sentence);
}

}  // namespace tavrin
