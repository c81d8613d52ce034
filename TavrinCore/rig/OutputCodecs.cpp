#include "TavrinCore/rig/OutputCodecs.h"

#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace tavrin {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Pieces between separators, empty ones dropped.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::optional<double> readDouble(std::string_view text) {
  const std::string_view piece = trimmed(text);
  if (piece.empty()) return std::nullopt;
  // from_chars takes no leading "+", which a hand-edited setting may carry.
  std::string_view digits = piece;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> readStoredInteger(std::string_view text) {
  std::string_view piece = trimmed(text);
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return std::nullopt;
  for (char c : piece)
    if (c < '0' || c > '9') return std::nullopt;
  // Read the digits as a negative number so that the most negative value fits.
  int64_t value = 0;
  for (char c : piece) {
    const int digit = c - '0';
    if (value < (INT64_MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == INT64_MIN) return std::nullopt;
  return -value;
}

namespace ClickOutputCodec {

std::optional<std::string> encode(const OutputRouting& routing) {
  const auto* channels = routing.channels();
  if (!channels) return std::nullopt;
  return fmt::format("{},{}", channels->first, channels->count);
}

std::optional<OutputRouting> decode(std::string_view text) {
  const auto parts = pieces(text, ',');
  if (parts.size() != 2) return std::nullopt;
  const auto first = readStoredInteger(parts[0]);
  const auto count = readStoredInteger(parts[1]);
  if (!first || !count || *first < 0 || *count < 1 || *count > 2) return std::nullopt;
  return OutputRouting::deviceChannels(*first, *count);
}

}  // namespace ClickOutputCodec

namespace GuideOutputCodec {

std::string encode(const std::optional<OutputRouting>& routing) {
  if (!routing) return withClick;
  return ClickOutputCodec::encode(*routing).value_or(withClick);
}

std::optional<OutputRouting> decode(std::string_view text) {
  if (text == withClick) return std::nullopt;
  return ClickOutputCodec::decode(text);
}

SetlistRig::Channels channels(const std::optional<OutputRouting>& routing) {
  if (!routing || !routing->channels()) return {0, 0};
  return {routing->channels()->first, routing->channels()->count};
}

}  // namespace GuideOutputCodec

namespace OutputPairGainsCodec {

std::string gainText(double db) {
  std::string text = fmt::format("{}", db);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string encode(const std::map<int64_t, double>& gains) {
  std::string out;
  for (const auto& [key, db] : gains) {
    if (!out.empty()) out += ',';
    out += fmt::format("{}:{}", key, gainText(db));
  }
  return out;
}

std::map<int64_t, double> decode(std::string_view text) {
  std::map<int64_t, double> table;
  for (std::string_view item : pieces(text, ',')) {
    const auto parts = pieces(item, ':');
    if (parts.size() != 2) continue;
    const auto key = readStoredInteger(parts[0]);
    if (!key) continue;
    const auto value = readDouble(parts[1]);
    if (!value) continue;
    table[*key] = *value;
  }
  return table;
}

}  // namespace OutputPairGainsCodec

}  // namespace tavrin
