#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// A key command: one key and the exact set of modifiers held with it. Key
// command files store the modifier bits as they are here (command 1, shift 2,
// option 4, control 8), so the bits never change meaning.
struct KeyBinding {
  struct Key {
    enum class Named {
      character,
      space,
      return_,
      escape,
      delete_,
      forwardDelete,
      tab,
      pageUp,
      pageDown,
      home,
      end,
      up,
      down,
      left,
      right
    };
    Named named = Named::character;
    // The character of a character key as UTF-8 (one character, lower case
    // where lower-casing gives one character); empty for a named key.
    std::string character;

    static Key named_(Named n) { return {n, {}}; }
    static Key of(std::string_view character);
    bool operator==(const Key&) const = default;
  };

  enum Modifier : uint8_t { command = 1, shift = 2, option = 4, control = 8 };

  Key key;
  uint8_t modifiers = 0;

  // A character key with modifiers; a letter is stored in lower case.
  KeyBinding(std::string_view character, uint8_t modifiers = 0);
  KeyBinding(Key key, uint8_t modifiers) : key(std::move(key)), modifiers(modifiers) {}

  // Shift held with a character that is neither a letter nor a digit: the
  // character ("?") already implies shift.
  bool isShiftedSymbol() const;

  // The written form: modifiers in the order Ctrl, Opt, Shift, Cmd, then the
  // key, joined by "+"; a punctuation key is written in double quotes
  // (Opt+Cmd+n, Cmd+",", Shift+"?", Space).
  std::string notation() const;
  // Reads the written form back; nothing for text that is not one.
  static std::optional<KeyBinding> parse(std::string_view notation);

  bool operator==(const KeyBinding&) const = default;
};

}  // namespace tavrin
