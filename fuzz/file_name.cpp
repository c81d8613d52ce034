// Any bytes as a song name or a folder name: the file name made of it is
// valid UTF-8 of at most 200 characters with no "/", NUL or control
// character, never hidden, "." or "..", and never padded with blanks.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/showfiles/ShowFiles.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = ShowFiles::safeFileName(fuzz::text(data, size));
  FUZZ_CHECK(text::isValid(name));
  FUZZ_CHECK(name.find('/') == std::string::npos);
  FUZZ_CHECK(name.find(':') == std::string::npos);
  FUZZ_CHECK(name.find('\0') == std::string::npos);
  FUZZ_CHECK(name.empty() || name.front() != '.');
  FUZZ_CHECK(text::graphemeCount(name) <= 200);
  for (const text::CodePoint c : text::codePoints(name)) FUZZ_CHECK(!text::isControl(c.value));
  // Never starts with white space; after a cut at 200 characters only spaces
  // and tabs are trimmed, so a line break can end a long name.
  FUZZ_CHECK(name.empty() || !text::isWhitespace(text::decodeAt(name, 0).value));
  FUZZ_CHECK(text::trimmedBlanks(name).size() == name.size());
  return 0;
}
