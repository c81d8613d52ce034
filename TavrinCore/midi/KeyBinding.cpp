#include "TavrinCore/midi/KeyBinding.h"

#include <array>
#include <utility>

namespace tavrin {

namespace {

struct NamedKey {
  KeyBinding::Key::Named named;
  const char* name;
};

constexpr std::array<NamedKey, 14> kNamedKeys{{
    {KeyBinding::Key::Named::space, "Space"},
    {KeyBinding::Key::Named::return_, "Return"},
    {KeyBinding::Key::Named::escape, "Escape"},
    {KeyBinding::Key::Named::delete_, "Delete"},
    {KeyBinding::Key::Named::forwardDelete, "ForwardDelete"},
    {KeyBinding::Key::Named::tab, "Tab"},
    {KeyBinding::Key::Named::pageUp, "PageUp"},
    {KeyBinding::Key::Named::pageDown, "PageDown"},
    {KeyBinding::Key::Named::home, "Home"},
    {KeyBinding::Key::Named::end, "End"},
    {KeyBinding::Key::Named::up, "Up"},
    {KeyBinding::Key::Named::down, "Down"},
    {KeyBinding::Key::Named::left, "Left"},
    {KeyBinding::Key::Named::right, "Right"},
}};

struct ModifierName {
  uint8_t bit;
  const char* name;
};
// The written order of modifiers.
constexpr std::array<ModifierName, 4> kModifierNames{{
    {KeyBinding::control, "Ctrl"},
    {KeyBinding::option, "Opt"},
    {KeyBinding::shift, "Shift"},
    {KeyBinding::command, "Cmd"},
}};

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

KeyBinding::Key KeyBinding::Key::of(std::string_view character) {
  std::string text(character);
  // Key characters of the table are ASCII; other characters are kept as given.
  if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return {Named::character, std::move(text)};
}

KeyBinding::KeyBinding(std::string_view character, uint8_t modifiers)
    : key(Key::of(character)), modifiers(modifiers) {}

bool KeyBinding::isShiftedSymbol() const {
  if (!(modifiers & shift) || key.named != Key::Named::character) return false;
  if (key.character.size() != 1) return false;  // a non-ASCII letter counts as a letter
  char c = key.character[0];
  return !isAsciiLetter(c) && !isAsciiDigit(c);
}

std::string KeyBinding::notation() const {
  std::string out;
  for (const auto& m : kModifierNames) {
    if (modifiers & m.bit) {
      out += m.name;
      out += '+';
    }
  }
  if (key.named != Key::Named::character) {
    for (const auto& n : kNamedKeys) {
      if (n.named == key.named) out += n.name;
    }
    return out;
  }
  const std::string& c = key.character;
  bool plain = c.size() == 1 && (isAsciiLetter(c[0]) || isAsciiDigit(c[0]));
  if (plain) {
    out += c;
  } else {
    out += '"';
    out += c;
    out += '"';
  }
  return out;
}

std::optional<KeyBinding> KeyBinding::parse(std::string_view text) {
  uint8_t modifiers = 0;
  while (true) {
    bool found = false;
    for (const auto& m : kModifierNames) {
      std::string prefix = std::string(m.name) + "+";
      if (text.substr(0, prefix.size()) == prefix) {
        if (modifiers & m.bit) return std::nullopt;
        modifiers |= m.bit;
        text.remove_prefix(prefix.size());
        found = true;
      }
    }
    if (!found) break;
  }
  if (text.empty()) return std::nullopt;
  for (const auto& n : kNamedKeys) {
    if (text == n.name) return KeyBinding(Key::named_(n.named), modifiers);
  }
  if (text.size() >= 3 && text.front() == '"' && text.back() == '"') {
    return KeyBinding(Key::of(text.substr(1, text.size() - 2)), modifiers);
  }
  if (text.size() == 1 && (isAsciiLetter(text[0]) || isAsciiDigit(text[0]))) {
    return KeyBinding(Key::of(text), modifiers);
  }
  return std::nullopt;
}

}  // namespace tavrin
