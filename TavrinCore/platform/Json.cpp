#include "TavrinCore/platform/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Texts.h"

namespace tavrin::json {

namespace T = texts::platform;

namespace {

std::string shortestText(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "infinity" : "-infinity";
}

// The reader refuses NaN and infinities (and the library would print them as
// null), so a document holding one must not reach the disk: one such value
// would make the whole file unreadable at the next opening.
void checkFinite(const Value& value, std::string& path) {
  switch (value.type()) {
    case Value::value_t::number_float: {
      const double d = value.get<double>();
      if (std::isfinite(d)) return;
      if (path.empty())
        throw Error(fmt::format(fmt::runtime(T::kJsonNotFiniteAtRoot), shortestText(d)));
      throw Error(fmt::format(fmt::runtime(T::kJsonNotFinite), path, shortestText(d)));
    }
    case Value::value_t::object:
      for (auto it = value.begin(); it != value.end(); ++it) {
        const size_t length = path.size();
        if (!path.empty()) path += '.';
        path += it.key();
        checkFinite(it.value(), path);
        path.resize(length);
      }
      return;
    case Value::value_t::array:
      for (size_t i = 0; i < value.size(); ++i) {
        const size_t length = path.size();
        path += fmt::format("[{}]", i);
        checkFinite(value[i], path);
        path.resize(length);
      }
      return;
    default:
      return;
  }
}

}  // namespace

void requireFinite(const Value& value) {
  std::string path;
  checkFinite(value, path);
}

std::string write(const Value& value, WriteOptions options) {
  requireFinite(value);
  std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!options.escapeSlashes) return text;
  // "/" can only stand inside strings in JSON text, so escaping every one of
  // them is exact.
  std::string escaped;
  escaped.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

namespace {

// The library prefixes its messages with its own tag ("[json.exception.
// parse_error.101] "), which means nothing to a user.
std::string withoutLibraryTag(std::string_view message) {
  if (message.starts_with("[json.exception.")) {
    const size_t end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  return std::string(message);
}

}  // namespace

Value parse(std::string_view text) {
  try {
    return Value::parse(text.begin(), text.end());
  } catch (const nlohmann::json::out_of_range& e) {
    // A number beyond a double's range ("1e400"), the library's only other
    // failure while parsing.
    throw Error(std::string(T::kJsonNotJson) +
                fmt::format(fmt::runtime(T::kJsonNumberTooLarge), withoutLibraryTag(e.what())));
  } catch (const nlohmann::json::exception& e) {
    throw Error(std::string(T::kJsonNotJson) + withoutLibraryTag(e.what()));
  }
}

Value fromFloat(float value) {
  if (!std::isfinite(value)) return Value(static_cast<double>(value));
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return Value(std::strtod(std::string(buffer, end).c_str(), nullptr));
}

namespace {

const char* typeName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::object:
      return "an object";
    case Value::value_t::array:
      return "an array";
    case Value::value_t::string:
      return "a string";
    case Value::value_t::boolean:
      return "a boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
      return "a number";
    default:
      return "an unknown value";
  }
}

}  // namespace

Reader::Reader(const Value& value, std::string path) : value_(&value), path_(std::move(path)) {}

std::string Reader::where() const {
  return path_.empty() ? std::string() : fmt::format(fmt::runtime(T::kJsonAtPath), path_);
}

std::string Reader::childPath(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

void Reader::typeMismatch(const char* expected) const {
  throw Error(
      fmt::format(fmt::runtime(T::kJsonTypeMismatch), expected, typeName(*value_), where()));
}

void Reader::fail(const std::string& description) const {
  throw Error(path_.empty() ? description : description + where());
}

void Reader::expectObject() const {
  if (!value_->is_object()) typeMismatch("an object");
}

bool Reader::has(std::string_view key) const {
  if (!value_->is_object()) return false;
  auto it = value_->find(key);
  return it != value_->end() && !it->is_null();
}

int64_t Reader::asInt() const {
  if (value_->is_number_unsigned()) {
    const uint64_t u = value_->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      throw Error(fmt::format(fmt::runtime(T::kJsonOutOfRange), u, where()));
    return static_cast<int64_t>(u);
  }
  if (value_->is_number_integer()) return value_->get<int64_t>();
  if (value_->is_number_float()) {
    // 3.0 is a whole number and reads as 3; 3.7 is refused.
    const double d = value_->get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18)
      return static_cast<int64_t>(d);
    throw Error(fmt::format(fmt::runtime(T::kJsonNotInteger), value_->dump(), where()));
  }
  typeMismatch("an integer");
}

double Reader::asDouble() const {
  if (!value_->is_number()) typeMismatch("a number");
  return value_->get<double>();
}

float Reader::asFloat() const {
  // A double beyond a float's range would turn into infinity (or be undefined).
  const double d = asDouble();
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    throw Error(fmt::format(fmt::runtime(T::kJsonFloatOutOfRange), value_->dump(), where()));
  return static_cast<float>(d);
}

bool Reader::asBool() const {
  if (!value_->is_boolean()) typeMismatch("a boolean");
  return value_->get<bool>();
}

std::string Reader::asString() const {
  if (!value_->is_string()) typeMismatch("a string");
  return value_->get<std::string>();
}

std::vector<Reader> Reader::asArray() const {
  if (!value_->is_array()) typeMismatch("an array");
  std::vector<Reader> items;
  items.reserve(value_->size());
  for (size_t i = 0; i < value_->size(); ++i)
    items.emplace_back((*value_)[i], fmt::format("{}[{}]", path_, i));
  return items;
}

const Value* Reader::lookup(std::string_view key) const {
  if (!value_->is_object()) typeMismatch("an object");
  auto it = value_->find(key);
  if (it == value_->end() || it->is_null()) return nullptr;
  return &*it;
}

void Reader::keyNotFound(std::string_view key) const {
  throw Error(fmt::format(fmt::runtime(T::kJsonKeyNotFound), key, where()));
}

std::optional<Reader> Reader::find(std::string_view key) const {
  const Value* v = lookup(key);
  if (!v) return std::nullopt;
  return Reader(*v, childPath(key));
}

Reader Reader::at(std::string_view key) const {
  auto found = find(key);
  if (!found) keyNotFound(key);
  return *found;
}

Reader Reader::object(std::string_view key) const {
  Reader r = at(key);
  if (!r.isObject()) r.typeMismatch("an object");
  return r;
}

// The typed getters below take the common, well-typed case without building
// a child Reader (and its path string); anything else goes through the child,
// whose errors name the full path.

int64_t Reader::integer(std::string_view key) const {
  auto v = optInteger(key);
  if (!v) keyNotFound(key);
  return *v;
}
double Reader::number(std::string_view key) const {
  auto v = optNumber(key);
  if (!v) keyNotFound(key);
  return *v;
}
bool Reader::boolean(std::string_view key) const {
  auto v = optBoolean(key);
  if (!v) keyNotFound(key);
  return *v;
}
std::string Reader::string(std::string_view key) const {
  auto v = optString(key);
  if (!v) keyNotFound(key);
  return std::move(*v);
}

std::optional<int64_t> Reader::optInteger(std::string_view key) const {
  const Value* v = lookup(key);
  if (!v) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  return Reader(*v, childPath(key)).asInt();
}
std::optional<double> Reader::optNumber(std::string_view key) const {
  const Value* v = lookup(key);
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  return Reader(*v, childPath(key)).asDouble();
}
std::optional<float> Reader::optFloat(std::string_view key) const {
  auto r = find(key);
  return r ? std::optional(r->asFloat()) : std::nullopt;
}
std::optional<bool> Reader::optBoolean(std::string_view key) const {
  const Value* v = lookup(key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  return Reader(*v, childPath(key)).asBool();
}
std::optional<std::string> Reader::optString(std::string_view key) const {
  const Value* v = lookup(key);
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  return Reader(*v, childPath(key)).asString();
}
std::optional<std::vector<Reader>> Reader::optArray(std::string_view key) const {
  auto r = find(key);
  return r ? std::optional(r->asArray()) : std::nullopt;
}
std::optional<Reader> Reader::optObject(std::string_view key) const {
  auto r = find(key);
  if (r && !r->isObject()) r->typeMismatch("an object");
  return r;
}

template <class F>
static auto lenient(const Reader& reader, std::string_view key, F get)
    -> std::optional<decltype(get(reader))> {
  try {
    auto r = reader.find(key);
    if (!r) return std::nullopt;
    return get(*r);
  } catch (const Error&) {
    return std::nullopt;  // lenient keys fall back to their default silently
  }
}

std::optional<int64_t> Reader::lenientInteger(std::string_view key) const {
  return lenient(*this, key, [](const Reader& r) { return r.asInt(); });
}
std::optional<double> Reader::lenientNumber(std::string_view key) const {
  return lenient(*this, key, [](const Reader& r) { return r.asDouble(); });
}
std::optional<bool> Reader::lenientBoolean(std::string_view key) const {
  return lenient(*this, key, [](const Reader& r) { return r.asBool(); });
}
std::optional<std::string> Reader::lenientString(std::string_view key) const {
  return lenient(*this, key, [](const Reader& r) { return r.asString(); });
}

Value readFile(const std::filesystem::path& file) {
  return parse(readWholeFile(file));
}

void writeFile(const std::filesystem::path& file, const Value& value, WriteOptions options) {
  writeFileAtomically(file, write(value, options) + "\n");
}

}  // namespace tavrin::json
