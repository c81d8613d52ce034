#include "TavrinCore/players/StageMessage.h"

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/players/Texts.h"

namespace tavrin {

namespace {

// A user-perceived character made only of white space (CR LF is one).
bool isSpace(std::string_view character) {
  for (const text::CodePoint c : text::codePoints(character))
    if (!text::isWhitespace(c.value)) return false;
  return true;
}

}  // namespace

std::string StageMessage::clean(std::string_view raw) {
  // Malformed bytes are shown as U+FFFD, as every other text of ours reads them.
  const std::string source = text::valid(raw);
  std::string out;
  size_t characters = 0;
  bool pendingSpace = false;
  for (const std::string_view character : text::graphemes(source)) {
    if (isSpace(character)) {
      pendingSpace = !out.empty();
      continue;
    }
    const size_t extra = pendingSpace ? 1 : 0;
    if (characters + extra + 1 > maxCharacters || out.size() + extra + character.size() > maxBytes)
      break;
    if (pendingSpace) {
      out.push_back(' ');
      ++characters;
      pendingSpace = false;
    }
    out.append(character);
    ++characters;
  }
  // A character may end in white space of its own (a prepended mark before a
  // space is one character): the ends are trimmed once more, code point-wise.
  return std::string(text::trimmed(out));
}

std::string StageMessage::expand(std::string_view text, const Facts& facts) {
  const std::pair<std::string_view, const std::string*> holders[] = {
      {texts::players::kSongPlaceholder, &facts.song},
      {texts::players::kNextSongPlaceholder, &facts.nextSong},
      {texts::players::kPartPlaceholder, &facts.part},
      {texts::players::kNextPartPlaceholder, &facts.nextPart},
  };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '{') {
      for (const auto& [holder, value] : holders) {
        if (text.substr(i, holder.size()) == holder) {
          out += *value;
          i += holder.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace tavrin
