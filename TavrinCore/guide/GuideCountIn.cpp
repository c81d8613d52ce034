#include "TavrinCore/guide/GuideCountIn.h"

namespace tavrin {

std::optional<int> GuideCountIn::number(int beat, int of, int perBar) noexcept {
  const int p = perBar < 1 ? 1 : perBar;
  if (beat < 0 || beat >= of) return std::nullopt;
  if (beat >= of - p) return beat - (of - p) + 1;
  const int r = beat % p;
  if (r == 0) return 1;
  if (p % 2 == 0 && perBar >= 4 && r == p / 2) return 2;
  return std::nullopt;
}

}  // namespace tavrin
