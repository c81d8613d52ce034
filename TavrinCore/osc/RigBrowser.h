#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/osc/ServiceDirectory.h"

namespace tavrin {

// Finds rigs on the local network: at every change the whole list of services
// of a type, sorted by name, and a short state text. It neither resolves nor
// contacts what it finds.
class RigBrowser {
 public:
  explicit RigBrowser(ServiceDirectory& directory) : directory_(directory) {}

  std::function<void(const std::vector<FoundService>&)> onResults;
  std::function<void(const std::string&)> onState;

  void start(const std::string& serviceType) {
    stop();
    browse_ = directory_.browse(
        serviceType,
        [this](const std::vector<FoundService>& list) {
          if (onResults) onResults(list);
        },
        [this](const std::string& state) {
          if (onState) onState(state);
        });
  }
  void stop() {
    if (!browse_) return;
    browse_.reset();
    if (onState) onState("stopped");
  }
  ~RigBrowser() { browse_.reset(); }

 private:
  ServiceDirectory& directory_;
  std::shared_ptr<void> browse_;
};

}  // namespace tavrin
