#include "TavrinCore/platform/JsonUuid.h"

#include "TavrinCore/platform/Texts.h"

namespace tavrin::json {

Uuid uuid(const Reader& reader) {
  auto parsed = Uuid::parse(reader.asString());
  if (!parsed) reader.fail(texts::platform::kJsonInvalidUuid);
  return *parsed;
}

std::optional<Uuid> optUuid(const Reader& reader, std::string_view key) {
  auto found = reader.find(key);
  if (!found) return std::nullopt;
  return uuid(*found);
}

Uuid readId(const Reader& reader) {
  auto id = optUuid(reader, "id");
  return id ? *id : Uuid::random();
}

}  // namespace tavrin::json
