#include "TavrinCore/midi/MappingProfile.h"

#include <gtest/gtest.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

MappingProfile readProfile(const std::string& text) {
  json::Value v = json::parse(text);
  return MappingProfile::decode(json::Reader(v));
}

}  // namespace

TEST(MappingProfile, EmptyProfileWritesNameAndVersion) {
  EXPECT_EQ(MappingProfile{}.data(), "{\n  \"name\": \"\",\n  \"schemaVersion\": 1\n}\n");
}

TEST(MappingProfile, ReadsVersionsAndRefusesNewer) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: reads
  };
  const Case cases[] = {
      {R"({"keys":[{"command":"a"}]})", nullptr},
      {R"({"schemaVersion":0})", nullptr},
      {R"({"schemaVersion":null,"name":null})", nullptr},
      {R"({"schemaVersion":1,"future":{"x":1}})", nullptr},
      {R"({"schemaVersion":2,"keys":"not a list"})",
       "This key-command file was saved with schema version 2; this build reads up to 1."},
      {R"({"schemaVersion":3})",
       "This key-command file was saved with schema version 3; this build reads up to 1."},
      {R"({"schemaVersion":"1"})", ""},
      {R"({"midi":[{"command":"a","trigger":{"channel":1}}]})",
       "a MIDI trigger needs note, cc or pc"},
      {R"({"keys":[{"command":"a","key":{"key":"Home","modifiers":0}}]})", "not a key: Home"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    if (!c.error) {
      EXPECT_NO_THROW(readProfile(c.json));
      continue;
    }
    try {
      readProfile(c.json);
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
  try {
    readProfile(R"({"schemaVersion":2})");
  } catch (const MappingProfile::UnsupportedSchema& e) {
    EXPECT_EQ(e.found, 2);
  }
  MappingProfile onlyKeys = readProfile(R"({"keys":[{"command":"a"}]})");
  EXPECT_EQ(onlyKeys.name, "");
  EXPECT_TRUE(onlyKeys.layer.midi.empty());
}

TEST(MappingProfile, SavesCreatesFoldersAndRoundTripsBytes) {
  test::TempDir dir;
  MappingProfile p;
  p.name = "Stage / left";
  p.layer.setKey(KeyBinding("/", KeyBinding::shift), "help.search");
  p.layer.setKey(std::nullopt, "transport.stop");
  p.layer.assign({MIDITrigger::Message::controlChange(64), 1}, "transport.toggle-play");
  auto file = dir.path() / "a" / "b" / ("Mine." + std::string(MappingProfile::fileExtension));
  p.save(file);
  std::string bytes = readWholeFile(file);
  EXPECT_NE(bytes.find(R"("Stage \/ left")"), std::string::npos);
  EXPECT_LT(bytes.find("\"keys\""), bytes.find("\"midi\""));
  EXPECT_LT(bytes.find("\"midi\""), bytes.find("\"name\""));
  MappingProfile back = MappingProfile::load(file);
  EXPECT_EQ(back, p);
  EXPECT_EQ(back.data(), bytes);

  auto legacy = dir.path() / ("Old." + std::string(MappingProfile::legacyFileExtension));
  writeFileAtomically(legacy, bytes);
  EXPECT_EQ(MappingProfile::load(legacy), p);
  EXPECT_THROW(MappingProfile::load(dir.path() / "missing.zavaziz"), Error);
}

}  // namespace tavrin
