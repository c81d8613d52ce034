#pragma once

#include "TavrinCore/platform/Json.h"

namespace tavrin::json {

// Values of other subsystems that a document carries without reading them are
// kept as read, with one exception: a key naming a passphrase is never kept,
// so no document this build writes can carry a secret in the clear.
Value keptValue(const Value& value);
// The same for a value that must be an object (a type mismatch otherwise).
Value keptObject(const Reader& reader);

}  // namespace tavrin::json
