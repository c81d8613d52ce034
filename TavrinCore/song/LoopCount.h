#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// How many times a vamp or a bar repeat plays in total: 1 … 999, or none for
// a loop that runs until it is switched off. A count read from a song file
// may be any integer, so raising and lowering saturate instead of wrapping.
struct LoopCount {
  LoopCount() = delete;

  static constexpr int64_t maximum = 999;
  // The counts offered in count menus; none is the endless choice.
  static constexpr std::array<std::optional<int64_t>, 5> menu = {std::nullopt, 2, 3, 4, 8};

  // What an entry box reads as.
  struct Typed {
    enum class Kind { count, invalid };
    Kind kind = Kind::invalid;
    std::optional<int64_t> count;  // with `count`: none is endless
    bool operator==(const Typed&) const = default;
  };
  // A loop count word of the action grammar: "x4", "X12", "×3", "x∞", "xinf".
  struct Parsed {
    enum class Kind { count, invalid, notACount };
    Kind kind = Kind::notACount;
    std::optional<int64_t> count;  // with `count`: none is endless
    bool operator==(const Parsed&) const = default;
  };

  // Blanks trimmed, any case; "x3", "×3", " 3 ", and "", "x", "∞", "inf",
  // "i", "0" for endless.
  static Typed typed(std::string_view text);
  // Nothing is trimmed: the word is read as given.
  static Parsed parse(std::string_view word);
  // "×4", or "∞": menus and lists.
  static std::string label(std::optional<int64_t> count);
  // "x4", or "x∞" for an endless count: the form the grammar reads back.
  static std::string text(std::optional<int64_t> count);

  // Changes while the loop plays pass `pass`, the pass now playing: a count
  // never drops below it, and every result lies in 1 … 999.
  static std::optional<int64_t> clamped(std::optional<int64_t> count, int64_t pass);
  // Always a count: raising an endless loop ends it after the next pass.
  static std::optional<int64_t> more(std::optional<int64_t> count, int64_t pass);
  static std::optional<int64_t> fewer(std::optional<int64_t> count, int64_t pass);
};

// A running vamp or repeat as the interface shows it.
struct LoopProgress {
  bool isRepeat = false;
  std::optional<int64_t> count;  // plays in total; none: endless
  int64_t pass = 0;              // counted from 1; below 1 before the first

  // "REPEAT" or "VAMP".
  std::string word() const;
  // "2 of 4", "3 of ∞"; before the first pass "×4" or "∞".
  std::string progress() const;
  // "REPEAT 2 of 4", "VAMP ∞".
  std::string label() const;
  bool isLastPass() const { return count && pass >= *count; }

  bool operator==(const LoopProgress&) const = default;
};

// Two small rules of a running loop.
struct LoopRule {
  LoopRule() = delete;

  enum class Step { none, enter, leave, end };

  // A count is the plays in total: count 2 jumps back once, count 1 never.
  static bool armsAgain(std::optional<int64_t> count, int64_t loopsDone);
  // What the playhead at `frame` means for a loop over start ..< end.
  static Step step(int64_t frame, int64_t start, int64_t end, bool entered,
                   std::optional<int64_t> count);
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::LoopProgress> {
  size_t operator()(const tavrin::LoopProgress& p) const noexcept;
};
