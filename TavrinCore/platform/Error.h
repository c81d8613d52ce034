#pragma once

#include <stdexcept>
#include <string>

namespace tavrin {

// A failure the user sees: carries the exact English message shown to them.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

}  // namespace tavrin
