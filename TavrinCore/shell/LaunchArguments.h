#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TavrinCore/platform/InstanceMessage.h"

namespace tavrin {

// The command line: Tavrin [--safe-start] [--perform ID] [PATH…].
struct LaunchArguments {
  InstanceRequest request;
  bool version = false;
  // Options this program does not know, and a --perform without its ID:
  // reported, then ignored.
  std::vector<std::string> unknown;

  bool operator==(const LaunchArguments&) const = default;

  // Paths become absolute (against workingFolder) and lexically normal; a
  // folder that holds a setlist file goes over as that file, so the running
  // instance opens the show the folder stands for.
  static LaunchArguments parse(const std::vector<std::string>& arguments,
                               const std::filesystem::path& workingFolder);
};

// Whether a command handed in by another process (--perform) may run: the
// commands of the stage (transport, setlist, mode, key slots). Quitting, the
// file and edit commands, and names the table does not know are refused.
bool performableFromOutside(const std::string& commandID);

}  // namespace tavrin
