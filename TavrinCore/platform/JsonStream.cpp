#include "TavrinCore/platform/JsonStream.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/platform/Texts.h"

namespace tavrin::json {

namespace T = texts::platform;

void StreamWriter::beforeValue() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.isObject) {
    // key() already wrote the separator, the indent and the key.
    level.key = pendingKey_;
    return;
  }
  out_ += level.count == 0 ? "\n" : ",\n";
  out_.append(2 * levels_.size(), ' ');
  ++level.count;
}

void StreamWriter::key(std::string_view name) {
  Level& level = levels_.back();
  out_ += level.count == 0 ? "\n" : ",\n";
  out_.append(2 * levels_.size(), ' ');
  ++level.count;
  quoted(name);
  out_ += ": ";
  pendingKey_ = name;
}

void StreamWriter::open(bool isObject, char bracket) {
  beforeValue();
  out_ += bracket;
  levels_.push_back({isObject, 0, {}});
}

void StreamWriter::close(char bracket) {
  const size_t count = levels_.back().count;
  levels_.pop_back();
  if (count > 0) {
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
  }
  out_ += bracket;
}

void StreamWriter::beginObject() {
  open(true, '{');
}
void StreamWriter::endObject() {
  close('}');
}
void StreamWriter::beginArray() {
  open(false, '[');
}
void StreamWriter::endArray() {
  close(']');
}

void StreamWriter::quoted(std::string_view text) {
  if (!text::isValid(text)) {
    // Malformed UTF-8 is rare; let the library replace it exactly as write() would.
    std::string dumped =
        Value(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    for (char c : dumped) {
      if (c == '/' && options_.escapeSlashes) out_ += '\\';
      out_ += c;
    }
    return;
  }
  out_ += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      case '/':
        if (options_.escapeSlashes) out_ += '\\';
        out_ += '/';
        break;
      default:
        if (u < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
          out_ += buffer;
        } else {
          out_ += c;
        }
    }
  }
  out_ += '"';
}

std::string StreamWriter::path() const {
  std::string out;
  for (const Level& level : levels_) {
    if (level.isObject) {
      if (!out.empty()) out += '.';
      out += level.key;
    } else {
      out += fmt::format("[{}]", level.count - 1);
    }
  }
  return out;
}

void StreamWriter::string(std::string_view text) {
  beforeValue();
  quoted(text);
}

void StreamWriter::number(double value) {
  beforeValue();
  if (!std::isfinite(value)) {
    const std::string name = std::isnan(value) ? "NaN" : value > 0 ? "infinity" : "-infinity";
    const std::string at = path();
    if (at.empty()) throw Error(fmt::format(fmt::runtime(T::kJsonNotFiniteAtRoot), name));
    throw Error(fmt::format(fmt::runtime(T::kJsonNotFinite), at, name));
  }
  // The library's own shortest form, so both writers print every number alike.
  char buffer[64];
  char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
}

void StreamWriter::integer(int64_t value) {
  beforeValue();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void StreamWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
}

void StreamWriter::null() {
  beforeValue();
  out_ += "null";
}

}  // namespace tavrin::json
