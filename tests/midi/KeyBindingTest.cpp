#include "TavrinCore/midi/KeyBinding.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tavrin {

namespace {

using K = KeyBinding::Key;
using N = K::Named;

KeyBinding readBinding(const std::string& text) {
  json::Value v = json::parse(text);
  return KeyBinding::decode(json::Reader(v));
}

}  // namespace

TEST(KeyBinding, DisplayTexts) {
  constexpr int64_t cmd = KeyBinding::command, sh = KeyBinding::shift, opt = KeyBinding::option,
                    ctl = KeyBinding::control;
  struct Case {
    const char* name;
    KeyBinding binding;
    const char* display;
    bool shiftedSymbol;
  };
  const Case cases[] = {
      {"command s", KeyBinding("s", cmd), "\u2318S", false},
      {"control option left", KeyBinding(K::named_(N::left), ctl | opt), "\u2303\u2325\u2190",
       false},
      {"shifted question mark", KeyBinding("?", sh), "?", true},
      {"shifted slash", KeyBinding("/", sh), "/", true},
      {"shift space", KeyBinding(K::named_(N::space), sh), "\u21E7Space", false},
      {"shift digit", KeyBinding("1", sh), "\u21E71", false},
      {"shift letter", KeyBinding("a", sh), "\u21E7A", false},
      {"shift accented letter", KeyBinding("\u00E9", sh), "\u21E7\u00C9", false},
      {"shift tab", KeyBinding(K::named_(N::tab), sh), "\u21E7\u21E5", false},
      {"all four", KeyBinding(K::named_(N::home), 15), "\u2303\u2325\u21E7\u2318Home", false},
      {"minus shows the minus sign", KeyBinding("-", cmd), "\u2318\u2212", false},
      {"sharp s upper-cases fully", KeyBinding("\u00DF", 0), "SS", false},
      {"unknown bit shows nothing", KeyBinding("k", 16), "K", false},
      {"page down", KeyBinding(K::named_(N::pageDown), 0), "Page Down", false},
      {"forward delete", KeyBinding(K::named_(N::forwardDelete), 0), "\u2326", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.binding.display(), c.display);
    EXPECT_EQ(c.binding.isShiftedSymbol(), c.shiftedSymbol);
  }
}

TEST(KeyBinding, FoldsOnlyWhenMadeFromACharacter) {
  EXPECT_EQ(KeyBinding("A", KeyBinding::command).key.character, "a");
  EXPECT_EQ(KeyBinding("\u00C9", 0).key.character, "\u00E9");
  // Capital I with dot above lowers to two code points that are still one
  // character: folded. A character whose lower case is itself stays.
  EXPECT_EQ(KeyBinding("?", 0).key.character, "?");
  KeyBinding stored = readBinding(R"({"key":"A","modifiers":1})");
  EXPECT_EQ(stored.key.character, "A");
  EXPECT_NE(stored, KeyBinding("A", KeyBinding::command));
}

TEST(KeyBinding, StoredKeysReadAndRefuse) {
  struct Case {
    const char* json;
    std::optional<K> key;  // none: refused
    const char* message;
  };
  const Case cases[] = {
      {R"({"key":"space","modifiers":0})", K::named_(N::space), ""},
      {R"({"key":"pageDown","modifiers":0})", K::named_(N::pageDown), ""},
      {R"({"key":"forwardDelete","modifiers":0})", K::named_(N::forwardDelete), ""},
      {R"({"key":"up","modifiers":0})", K::named_(N::up), ""},
      {R"({"key":"u","modifiers":0})", K{N::character, "u"}, ""},
      {R"({"key":"\ud83d\udc4d\ud83c\udffd","modifiers":0})",
       K{N::character, "\U0001F44D\U0001F3FD"}, ""},
      {R"({"key":"Home","modifiers":0})", std::nullopt, "not a key: Home"},
      {R"({"key":"Space","modifiers":0})", std::nullopt, "not a key: Space"},
      {R"({"key":"","modifiers":0})", std::nullopt, "not a key: "},
      {R"({"key":"ab","modifiers":0})", std::nullopt, "not a key: ab"},
      {R"({"key":"a"})", std::nullopt, nullptr},
      {R"({"key":1,"modifiers":0})", std::nullopt, nullptr},
      {R"({"key":"a","modifiers":"1"})", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    if (c.key) {
      EXPECT_EQ(readBinding(c.json).key, *c.key);
      continue;
    }
    try {
      readBinding(c.json);
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      if (c.message) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
  }
}

TEST(KeyBinding, RoundTripKeepsUnknownBits) {
  const KeyBinding bindings[] = {KeyBinding("k", 16 | KeyBinding::command),
                                 KeyBinding(K::named_(N::return_), KeyBinding::option),
                                 KeyBinding(K{N::character, "A"}, 0)};
  for (const auto& b : bindings) {
    json::Value v = b.encode();
    EXPECT_EQ(KeyBinding::decode(json::Reader(v)), b) << v.dump();
  }
  EXPECT_EQ(KeyBinding("k", 16).encode().dump(), R"({"key":"k","modifiers":16})");
}

TEST(KeyBinding, CanonicallyEquivalentCharactersAreOneKey) {
  KeyBinding composed(K{N::character, "\u00E9"}, 1);
  KeyBinding decomposed(K{N::character, "e\u0301"}, 1);
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(std::hash<KeyBinding>{}(composed), std::hash<KeyBinding>{}(decomposed));
  std::unordered_set<KeyBinding> set{composed};
  EXPECT_TRUE(set.count(decomposed));
  EXPECT_NE(composed, KeyBinding(K{N::character, "e"}, 1));
  EXPECT_NE(composed, KeyBinding(K{N::character, "\u00E9"}, 2));
}

}  // namespace tavrin
