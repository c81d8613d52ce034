#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "TavrinCore/midi/MappingLayer.h"
#include "TavrinCore/platform/Error.h"

namespace tavrin {

// A key-command file: one named mapping layer. The layer's "keys" and "midi"
// stand at the top level beside "name" and "schemaVersion". Written
// pretty-printed with sorted keys and "/" escaped, so a file saved twice is
// the same bytes.
struct MappingProfile {
  static constexpr int64_t currentSchemaVersion = 1;
  static constexpr const char* fileExtension = "zavaziz";
  static constexpr const char* legacyFileExtension = "tvmapping";

  // A file from a newer build: refused before anything else of it is read.
  struct UnsupportedSchema : Error {
    explicit UnsupportedSchema(int64_t found);
    int64_t found;
  };

  std::string name;
  MappingLayer layer;

  bool operator==(const MappingProfile&) const = default;

  // The whole document, ending in a line break.
  std::string data() const;
  // Creates the folders, then replaces the file in one step; a failure
  // leaves the old file as it was.
  void save(const std::filesystem::path& file) const;
  // Any entry that cannot be read fails the whole file.
  static MappingProfile load(const std::filesystem::path& file);
  static MappingProfile decode(const json::Reader& reader);
};

}  // namespace tavrin
