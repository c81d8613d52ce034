#include "TavrinCore/midi/MappingProfile.h"

#include "TavrinCore/midi/Texts.h"
#include "TavrinCore/platform/AtomicFile.h"

namespace tavrin {

namespace T = texts::midi;

MappingProfile::UnsupportedSchema::UnsupportedSchema(int64_t foundVersion)
    : Error(T::kSchemaTooNewStart + std::to_string(foundVersion) + T::kSchemaTooNewMiddle +
            std::to_string(currentSchemaVersion) + T::kSchemaTooNewEnd),
      found(foundVersion) {}

std::string MappingProfile::data() const {
  json::Value doc = json::Value::object();
  layer.encodeInto(doc);
  doc["name"] = name;
  doc["schemaVersion"] = currentSchemaVersion;
  return json::write(doc, {.escapeSlashes = true}) + "\n";
}

void MappingProfile::save(const std::filesystem::path& file) const {
  std::error_code ec;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) throw Error(ec.message());
  }
  writeFileAtomically(file, data());
}

MappingProfile MappingProfile::decode(const json::Reader& reader) {
  reader.expectObject();
  // The version decides before anything else is read: a newer file may hold
  // entries this build would misread.
  int64_t version = reader.optInteger("schemaVersion").value_or(1);
  if (version > currentSchemaVersion) throw UnsupportedSchema(version);
  MappingProfile p;
  p.name = reader.optString("name").value_or("");
  p.layer = MappingLayer::decodeStrict(reader);
  return p;
}

MappingProfile MappingProfile::load(const std::filesystem::path& file) {
  json::Value doc = json::readFile(file);
  return decode(json::Reader(doc));
}

}  // namespace tavrin
