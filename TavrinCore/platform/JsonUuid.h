#pragma once

#include <optional>
#include <string_view>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin::json {

// A UUID string; any other text fails with the decoder's own message.
Uuid uuid(const Reader& reader);
// The UUID under a key; absent (or null) gives nothing.
std::optional<Uuid> optUuid(const Reader& reader, std::string_view key);
// The "id" of a record: a UUID string, a new random id when absent.
Uuid readId(const Reader& reader);

}  // namespace tavrin::json
