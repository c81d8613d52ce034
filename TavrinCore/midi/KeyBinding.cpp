#include "TavrinCore/midi/KeyBinding.h"

#include <array>
#include <utility>

#include "TavrinCore/midi/Texts.h"
#include "TavrinCore/platform/Text.h"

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

struct StoredKey {
  KeyBinding::Key::Named named;
  const char* name;
  const char* display;
};

// Stored names and display texts of the named keys, in the order a stored
// name is looked up.
constexpr std::array<StoredKey, 14> kStoredKeys{{
    {KeyBinding::Key::Named::space, "space", "Space"},
    {KeyBinding::Key::Named::return_, "return", "\u21A9"},
    {KeyBinding::Key::Named::escape, "escape", "\u238B"},
    {KeyBinding::Key::Named::delete_, "delete", "\u232B"},
    {KeyBinding::Key::Named::forwardDelete, "forwardDelete", "\u2326"},
    {KeyBinding::Key::Named::tab, "tab", "\u21E5"},
    {KeyBinding::Key::Named::pageUp, "pageUp", "Page Up"},
    {KeyBinding::Key::Named::pageDown, "pageDown", "Page Down"},
    {KeyBinding::Key::Named::home, "home", "Home"},
    {KeyBinding::Key::Named::end, "end", "End"},
    {KeyBinding::Key::Named::up, "up", "\u2191"},
    {KeyBinding::Key::Named::down, "down", "\u2193"},
    {KeyBinding::Key::Named::left, "left", "\u2190"},
    {KeyBinding::Key::Named::right, "right", "\u2192"},
}};

const StoredKey& storedKey(KeyBinding::Key::Named named) {
  for (const auto& k : kStoredKeys)
    if (k.named == named) return k;
  return kStoredKeys[0];  // unreachable: every named key is listed
}

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

struct ModifierName {
  int64_t bit;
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
  if (text.size() == 1) {
    if (text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return {Named::character, std::move(text)};
  }
  // Only a lower case that stays one character replaces the character (a
  // capital I with dot above lowers to two and is kept as typed).
  std::string lowered = text::lower(text);
  if (text::graphemeCount(lowered) == 1) text = std::move(lowered);
  return {Named::character, std::move(text)};
}

std::optional<KeyBinding::Key> KeyBinding::Key::fromName(std::string_view name) {
  for (const auto& k : kStoredKeys)
    if (name == k.name) return named_(k.named);
  if (!name.empty() && text::graphemeCount(name) == 1)
    return Key{Named::character, std::string(name)};
  return std::nullopt;
}

std::string KeyBinding::Key::name() const {
  if (named == Named::character) return character;
  return storedKey(named).name;
}

std::string KeyBinding::Key::display() const {
  if (named != Named::character) return storedKey(named).display;
  if (character == "-") return "\u2212";  // the minus sign reads better than a hyphen
  return text::upper(character);
}

bool KeyBinding::Key::operator==(const Key& other) const {
  if (named != other.named) return false;
  if (character == other.character) return true;
  if (isAscii(character) && isAscii(other.character)) return false;
  return text::nfc(character) == text::nfc(other.character);
}

size_t hashValue(const KeyBinding::Key& key) {
  size_t h = std::hash<int>{}(static_cast<int>(key.named));
  if (key.named == KeyBinding::Key::Named::character) {
    size_t c = isAscii(key.character) ? std::hash<std::string>{}(key.character)
                                      : std::hash<std::string>{}(text::nfc(key.character));
    h ^= c + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

size_t hashValue(const KeyBinding& binding) {
  size_t h = hashValue(binding.key);
  h ^= std::hash<int64_t>{}(binding.modifiers) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

KeyBinding::KeyBinding(std::string_view character, int64_t modifiers)
    : key(Key::of(character)), modifiers(modifiers) {}

bool KeyBinding::isShiftedSymbol() const {
  if (!(modifiers & shift) || key.named != Key::Named::character) return false;
  auto points = text::codePoints(key.character);
  auto first = points.begin();
  if (first == points.end()) return false;
  char32_t c = (*first).value;
  return !text::isLetter(c) && !text::isNumber(c);
}

std::string KeyBinding::display() const {
  std::string out;
  if (modifiers & control) out += "\u2303";
  if (modifiers & option) out += "\u2325";
  if ((modifiers & shift) && !isShiftedSymbol()) out += "\u21E7";
  if (modifiers & command) out += "\u2318";
  out += key.display();
  return out;
}

KeyBinding KeyBinding::decode(const json::Reader& reader) {
  std::string name = reader.string("key");
  int64_t mods = reader.integer("modifiers");
  auto key = Key::fromName(name);
  if (!key) reader.fail(texts::midi::kNotAKey + name);
  return KeyBinding(std::move(*key), mods);
}

json::Value KeyBinding::encode() const {
  json::Value out = json::Value::object();
  out["key"] = key.name();
  out["modifiers"] = modifiers;
  return out;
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
  int64_t modifiers = 0;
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
