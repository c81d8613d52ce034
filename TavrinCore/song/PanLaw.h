#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// A pan position runs from -1 (hard left) through 0 (centre) to +1 (hard
// right). A mono stem pans with constant power; a stereo stem balances (the
// side it leans to stays at unity).
namespace PanLaw {

struct Gains {
  float left = 1.0f;
  float right = 1.0f;
  bool operator==(const Gains&) const = default;
};

Gains mono(double pan);
Gains balance(double pan);
// "C", "L25", "R100".
std::string label(double pan);
// What a user types: "C", "L 30", "r30", "0.5", "50".
std::optional<double> parse(std::string_view text);

}  // namespace PanLaw

}  // namespace tavrin
