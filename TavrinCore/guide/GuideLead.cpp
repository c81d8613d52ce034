#include "TavrinCore/guide/GuideLead.h"

#include "TavrinCore/guide/Texts.h"

namespace tavrin::guideLead {

std::optional<GuideLead> fromRawValue(std::string_view raw) {
  if (raw == texts::guide::kLeadBarRaw) return GuideLead::bar;
  if (raw == texts::guide::kLeadTwoBarsRaw) return GuideLead::twoBars;
  if (raw == texts::guide::kLeadHalfBarRaw) return GuideLead::halfBar;
  return std::nullopt;
}

std::string rawValue(GuideLead lead) {
  switch (lead) {
    case GuideLead::bar:
      return texts::guide::kLeadBarRaw;
    case GuideLead::twoBars:
      return texts::guide::kLeadTwoBarsRaw;
    case GuideLead::halfBar:
      return texts::guide::kLeadHalfBarRaw;
  }
  return texts::guide::kLeadBarRaw;
}

std::string title(GuideLead lead) {
  switch (lead) {
    case GuideLead::bar:
      return texts::guide::kLeadBarTitle;
    case GuideLead::twoBars:
      return texts::guide::kLeadTwoBarsTitle;
    case GuideLead::halfBar:
      return texts::guide::kLeadHalfBarTitle;
  }
  return texts::guide::kLeadBarTitle;
}

}  // namespace tavrin::guideLead
