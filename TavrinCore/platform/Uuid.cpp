#include "TavrinCore/platform/Uuid.h"

#include <uuid/uuid.h>

namespace tavrin {

Uuid Uuid::random() {
  Uuid u;
  uuid_generate_random(u.bytes.data());
  return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  // uuid_parse accepts exactly the 8-4-4-4-12 hex form.
  char buffer[37];
  for (size_t i = 0; i < 36; ++i) buffer[i] = text[i];
  buffer[36] = '\0';
  Uuid u;
  if (uuid_parse(buffer, u.bytes.data()) != 0) return std::nullopt;
  return u;
}

std::string Uuid::string() const {
  char buffer[37];
  uuid_unparse_upper(bytes.data(), buffer);
  return std::string(buffer, 36);
}

bool Uuid::isNil() const {
  return uuid_is_null(bytes.data()) != 0;
}

}  // namespace tavrin
