#pragma once

#include <optional>
#include <string>

namespace tavrin {

// This computer's name as the network knows it (the host name); nothing when
// the system has none.
std::optional<std::string> computerName();

}  // namespace tavrin
