#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tavrin {

// An OSC time tag: NTP fixed point, whole seconds since 1900 in the high 32
// bits and the binary fraction in the low 32 bits.
struct OSCTimetag {
  uint64_t raw = 1;

  static constexpr uint64_t kImmediateRaw = 1;
  static OSCTimetag immediate() { return OSCTimetag{kImmediateRaw}; }
  static OSCTimetag fromUnixTime(double seconds);
  double unixTime() const;
  bool isImmediate() const { return raw == kImmediateRaw; }

  bool operator==(const OSCTimetag&) const = default;
};

// The bytes of a blob argument.
using OSCBlob = std::string;

// One OSC argument. The alternatives keep the order of the OSC type table:
// int32, float32, string, blob, int64, double, timetag, bool, nil, impulse.
class OSCValue {
 public:
  struct String {
    std::string text;
    bool operator==(const String&) const = default;
  };
  struct Blob {
    OSCBlob bytes;
    bool operator==(const Blob&) const = default;
  };
  struct Nil {
    bool operator==(const Nil&) const = default;
  };
  struct Impulse {
    bool operator==(const Impulse&) const = default;
  };
  using Storage =
      std::variant<int32_t, float, String, Blob, int64_t, double, OSCTimetag, bool, Nil, Impulse>;
  enum class Kind { int32, float32, string, blob, int64, double_, timetag, boolean, nil, impulse };

  OSCValue() : v_(std::in_place_type<Nil>) {}  // nil
  OSCValue(int32_t v) : v_(v) {}
  OSCValue(float v) : v_(v) {}
  OSCValue(std::string text) : v_(String{std::move(text)}) {}
  OSCValue(const char* text) : v_(String{text}) {}
  OSCValue(int64_t v) : v_(v) {}
  OSCValue(double v) : v_(v) {}
  OSCValue(OSCTimetag v) : v_(v) {}
  OSCValue(bool v) : v_(v) {}
  OSCValue(Blob b) : v_(std::in_place_type<Blob>, std::move(b)) {}
  OSCValue(Nil) : v_(std::in_place_type<Nil>) {}
  OSCValue(Impulse) : v_(std::in_place_type<Impulse>) {}
  static OSCValue blob(OSCBlob bytes) { return OSCValue(Blob{std::move(bytes)}); }
  static OSCValue nil() { return OSCValue(Nil{}); }
  static OSCValue impulse() { return OSCValue(Impulse{}); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  char typeTag() const;
  const Storage& storage() const { return v_; }

  // Lenient readers: absent when the value does not fit, never failing.
  std::optional<int64_t> intValue() const;
  std::optional<double> doubleValue() const;
  std::optional<bool> boolValue() const;
  const std::string* stringValue() const;
  const OSCBlob* blobValue() const;

  // Numbers compare numerically: +0 equals -0, a NaN equals nothing.
  bool operator==(const OSCValue& other) const;

 private:
  Storage v_;
};

// Rounds to the nearest integer, halves away from zero, saturating at ±9.2e18;
// non-finite values give nothing.
std::optional<int64_t> roundedOSCInteger(double value);

}  // namespace tavrin
