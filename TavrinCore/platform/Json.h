#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "TavrinCore/platform/Error.h"

namespace tavrin::json {

// Documents are nlohmann values; its object map keeps keys sorted, which is
// the order every document is written in.
using Value = nlohmann::json;

struct WriteOptions {
  // The song library escapes "/" as "\/"; song and show files do not.
  bool escapeSlashes = false;
};

// Pretty-printed (two spaces), sorted keys, UTF-8, numbers in their shortest
// round-trip form (whole doubles keep ".0"). Ends without a trailing newline.
// A number that is not finite fails the write (see requireFinite).
std::string write(const Value& value, WriteOptions options = {});

// Parses text. Every failure (bad syntax, a number beyond a double's range)
// is an Error with a message for people, never the library's own exception.
Value parse(std::string_view text);

// Fails with an Error naming the key path ("tracks[2].gain") of the first
// number that is NaN or infinite. write() checks this first: the reader
// refuses such numbers, so a file holding one could never be opened again.
void requireFinite(const Value& value);

// A 32-bit float stored so that it prints as its own shortest text (0.1f
// prints "0.1", not its widened double "0.10000000149011612").
Value fromFloat(float value);

// Strict typed reading of one JSON value. A key holding null counts as absent.
// Errors name the key and the path from the document's root, so a user can
// find the broken field.
class Reader {
 public:
  explicit Reader(const Value& value, std::string path = {});

  const Value& raw() const { return *value_; }
  const std::string& path() const { return path_; }

  bool isObject() const { return value_->is_object(); }
  bool isArray() const { return value_->is_array(); }
  bool isNull() const { return value_->is_null(); }

  // Present and not null.
  bool has(std::string_view key) const;

  // The value itself as a given type (strict).
  int64_t asInt() const;
  double asDouble() const;
  float asFloat() const;
  bool asBool() const;
  std::string asString() const;
  std::vector<Reader> asArray() const;

  // A required key: missing (or null) is a key-not-found error, a wrong type a
  // type-mismatch error.
  Reader at(std::string_view key) const;
  // An optional key: absent or null gives nothing; a wrong type still fails.
  std::optional<Reader> find(std::string_view key) const;

  int64_t integer(std::string_view key) const;
  double number(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::string string(std::string_view key) const;
  std::vector<Reader> array(std::string_view key) const { return at(key).asArray(); }
  Reader object(std::string_view key) const;

  std::optional<int64_t> optInteger(std::string_view key) const;
  std::optional<double> optNumber(std::string_view key) const;
  std::optional<float> optFloat(std::string_view key) const;
  std::optional<bool> optBoolean(std::string_view key) const;
  std::optional<std::string> optString(std::string_view key) const;
  std::optional<std::vector<Reader>> optArray(std::string_view key) const;
  std::optional<Reader> optObject(std::string_view key) const;

  // Lenient keys: a value of the wrong type counts as absent, without a message.
  std::optional<int64_t> lenientInteger(std::string_view key) const;
  std::optional<double> lenientNumber(std::string_view key) const;
  std::optional<bool> lenientBoolean(std::string_view key) const;
  std::optional<std::string> lenientString(std::string_view key) const;

  // Fails with the type-mismatch error unless the value is an object.
  void expectObject() const;

  // A data-corrupted error with the document's own description.
  [[noreturn]] void fail(const std::string& description) const;

 private:
  // The value under a key (null counts as absent), without building the
  // child's path: paths are only made when a value turns out to be wrong.
  const Value* lookup(std::string_view key) const;
  [[noreturn]] void keyNotFound(std::string_view key) const;
  [[noreturn]] void typeMismatch(const char* expected) const;
  std::string where() const;
  std::string childPath(std::string_view key) const;

  const Value* value_;
  std::string path_;
};

// Reads a whole file and parses it; I/O failures and syntax errors are Errors.
Value readFile(const std::filesystem::path& file);
// Writes a document atomically (see writeFileAtomically).
void writeFile(const std::filesystem::path& file, const Value& value, WriteOptions options = {});

}  // namespace tavrin::json
