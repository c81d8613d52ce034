#pragma once

#include <vector>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// One layer of key and MIDI assignments. The assignments themselves are kept
// as read and written back unchanged.
struct MappingLayer {
  std::vector<json::Value> keys;
  std::vector<json::Value> midi;

  bool operator==(const MappingLayer&) const = default;
  bool isEmpty() const { return keys.empty() && midi.empty(); }

  static MappingLayer decode(const json::Reader& reader);
  json::Value encode() const;
};

}  // namespace tavrin
