// Any bytes through the text module: code points and user-perceived
// characters tile the text without gaps, malformed bytes read alone as
// U+FFFD, and every text the module makes is valid UTF-8.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/Text.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);

  size_t at = 0, count = 0;
  for (const text::CodePoint c : text::codePoints(input)) {
    FUZZ_CHECK(c.begin == at && c.end > c.begin && c.end <= input.size());
    FUZZ_CHECK(c.value <= 0x10FFFF && !(c.value >= 0xD800 && c.value <= 0xDFFF));
    if (!c.valid) FUZZ_CHECK(c.value == text::kReplacement && c.end == c.begin + 1);
    at = c.end;
    ++count;
  }
  FUZZ_CHECK(at == input.size());
  FUZZ_CHECK(count == text::codePointCount(input));

  const std::string repaired = text::valid(input);
  FUZZ_CHECK(text::isValid(repaired));
  FUZZ_CHECK((repaired == input) == text::isValid(input));
  FUZZ_CHECK(text::codePointCount(repaired) == count);

  at = 0;
  count = 0;
  for (const std::string_view g : text::graphemes(input)) {
    FUZZ_CHECK(!g.empty() && g.data() == input.data() + at);
    at += g.size();
    ++count;
  }
  FUZZ_CHECK(at == input.size());
  FUZZ_CHECK(count == text::graphemeCount(input));

  const std::string composed = text::nfc(input);
  FUZZ_CHECK(text::isValid(composed));
  FUZZ_CHECK(text::nfc(composed) == composed);
  FUZZ_CHECK(text::isValid(text::lower(input)));
  FUZZ_CHECK(text::isValid(text::upper(input)));

  const std::string_view trimmed = text::trimmed(input);
  FUZZ_CHECK(trimmed.empty() || (trimmed.data() >= input.data() &&
                                 trimmed.data() + trimmed.size() <= input.data() + input.size()));
  if (!trimmed.empty()) FUZZ_CHECK(!text::isWhitespace(text::decodeAt(trimmed, 0).value));
  return 0;
}
