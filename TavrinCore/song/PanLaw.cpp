#include "TavrinCore/song/PanLaw.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>

namespace tavrin::PanLaw {

namespace {

double limit(double pan) {
  if (std::isnan(pan) || pan <= -1.0) return -1.0;
  return pan >= 1.0 ? 1.0 : pan;
}

Gains constantPower(double p) {
  const double a = (p + 1.0) * std::numbers::pi / 4.0;
  return {static_cast<float>(std::numbers::sqrt2 * std::cos(a)),
          static_cast<float>(std::numbers::sqrt2 * std::sin(a))};
}

std::string_view trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}

// A whole text as a number in the C locale.
std::optional<double> number(std::string_view t) {
  if (t.empty() || std::isspace(static_cast<unsigned char>(t.front()))) return std::nullopt;
  std::istringstream in{std::string(t)};
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  return v;
}

}  // namespace

Gains mono(double pan) {
  const double p = limit(pan);
  if (p == 0.0) return {};
  return constantPower(p);
}

Gains balance(double pan) {
  const double p = limit(pan);
  if (p == 0.0) return {};
  const Gains g = constantPower(p);
  if (p < 0.0) return {1.0f, g.right < 1.0f ? g.right : 1.0f};
  return {g.left < 1.0f ? g.left : 1.0f, 1.0f};
}

std::string label(double pan) {
  double p = pan;
  if (std::isnan(p) || p < -1.0) p = -1.0;
  if (p > 1.0) p = 1.0;
  const auto n = static_cast<long>(std::round(p * 100.0));
  if (n == 0) return "C";
  return n < 0 ? "L" + std::to_string(-n) : "R" + std::to_string(n);
}

std::optional<double> parse(std::string_view text) {
  std::string t{trim(text)};
  for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (t == "C" || t == "0") return 0.0;
  if (!t.empty() && (t.front() == 'L' || t.front() == 'R')) {
    const auto v = number(trim(std::string_view(t).substr(1)));
    if (!v || !(*v >= 0.0 && *v <= 100.0)) return std::nullopt;
    return t.front() == 'L' ? -*v / 100.0 : *v / 100.0;
  }
  const auto v = number(t);
  if (!v) return std::nullopt;
  const double r = std::fabs(*v) > 1.0 ? *v / 100.0 : *v;
  if (!(std::fabs(r) <= 1.0)) return std::nullopt;
  return r;
}

}  // namespace tavrin::PanLaw
