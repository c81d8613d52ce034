#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/Json.h"

namespace tavrin::json {

// Writes a document straight to text, without building a value tree first, in exactly the
// form write() gives: two-space indent, the same escapes and number texts, "{}"/"[]" when
// empty. Large documents that are rewritten often (the song library) use it; the caller
// gives object keys in sorted order, as the tree would hold them.
// A number that is not finite throws the same Error as write(), naming its key path.
class StreamWriter {
 public:
  explicit StreamWriter(WriteOptions options = {}) : options_(options) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The key of the next value; the text must outlive that value's write.
  void key(std::string_view name);

  void string(std::string_view text);
  void number(double value);
  void integer(int64_t value);
  void boolean(bool value);
  void null();

  std::string take() { return std::move(out_); }

 private:
  struct Level {
    bool isObject = false;
    size_t count = 0;
    std::string_view key;
  };

  void beforeValue();
  void open(bool isObject, char bracket);
  void close(char bracket);
  void quoted(std::string_view text);
  std::string path() const;

  WriteOptions options_;
  std::string out_;
  std::vector<Level> levels_;
  std::string_view pendingKey_;
};

}  // namespace tavrin::json
