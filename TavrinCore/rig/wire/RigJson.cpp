#include "TavrinCore/rig/wire/RigJson.h"

#include <fmt/format.h>

namespace tavrin::rigjson {

uint64_t unsigned64(const json::Reader& reader, std::string_view key) {
  const json::Reader r = reader.at(key);
  if (r.raw().is_number_unsigned()) return r.raw().get<uint64_t>();
  const int64_t v = r.asInt();
  if (v < 0) r.fail(fmt::format("{} is not a count", v));
  return uint64_t(v);
}

uint32_t unsigned32(const json::Reader& reader, std::string_view key) {
  const json::Reader r = reader.at(key);
  const int64_t v = r.asInt();
  if (v < 0 || v > int64_t(UINT32_MAX)) r.fail(fmt::format("{} does not fit 32 bits", v));
  return uint32_t(v);
}

int32_t signed32(const json::Reader& reader, std::string_view key) {
  const json::Reader r = reader.at(key);
  const int64_t v = r.asInt();
  if (v < INT32_MIN || v > INT32_MAX) r.fail(fmt::format("{} does not fit 32 bits", v));
  return int32_t(v);
}

std::string canonical(const json::Value& value) {
  json::requireFinite(value);
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    // Text that is not UTF-8.
    throw Error(e.what());
  }
}

}  // namespace tavrin::rigjson
