#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/platform/Json.h"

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
    // A character key, folded to lower case when that gives one character.
    static Key of(std::string_view character);
    // The key a stored name gives: one of the fourteen names (exact case) or
    // a single character taken as written; nothing otherwise.
    static std::optional<Key> fromName(std::string_view name);

    // The stored name: "pageUp", or the character itself.
    std::string name() const;
    // The key's part of a display text (⇥, Page Up, the upper-cased character).
    std::string display() const;

    // Characters compare by canonical equivalence: two spellings of "é" are
    // the same key.
    bool operator==(const Key& other) const;
  };

  // Modifier bits; bits outside these four that a file carries are kept.
  static constexpr int64_t command = 1;
  static constexpr int64_t shift = 2;
  static constexpr int64_t option = 4;
  static constexpr int64_t control = 8;

  Key key;
  int64_t modifiers = 0;

  // A character key with modifiers; a letter is stored in lower case.
  KeyBinding(std::string_view character, int64_t modifiers = 0);
  KeyBinding(Key key, int64_t modifiers) : key(std::move(key)), modifiers(modifiers) {}

  // ⌃⌥⇧⌘ (those held, in that order) and the key's display text.
  std::string display() const;

  // Stored form: {"key": name, "modifiers": bits}. A key that is neither a
  // name nor one character is refused with "not a key: " and the text.
  static KeyBinding decode(const json::Reader& reader);
  json::Value encode() const;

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

// Agrees with equality: characters hash by their canonical composition.
size_t hashValue(const KeyBinding::Key& key);
size_t hashValue(const KeyBinding& binding);

}  // namespace tavrin

template <>
struct std::hash<tavrin::KeyBinding> {
  size_t operator()(const tavrin::KeyBinding& b) const { return tavrin::hashValue(b); }
};
template <>
struct std::hash<tavrin::KeyBinding::Key> {
  size_t operator()(const tavrin::KeyBinding::Key& k) const { return tavrin::hashValue(k); }
};
