#include <gtest/gtest.h>

#include "TavrinCore/platform/Json.h"
#include "support/TempDir.h"

namespace tavrin {

TEST(Json, WritesSortedPrettyShortestNumbers) {
  json::Value doc = json::Value::object();
  doc["zeta"] = 1;
  doc["alpha"] = 120.0;
  doc["path"] = "audio/drums.wav";
  doc["gain"] = json::fromFloat(0.1f);
  doc["ratio"] = 0.1;
  doc["list"] = json::Value::array({1.5, -2});
  const std::string text = json::write(doc);
  EXPECT_EQ(text,
            "{\n"
            "  \"alpha\": 120.0,\n"
            "  \"gain\": 0.1,\n"
            "  \"list\": [\n"
            "    1.5,\n"
            "    -2\n"
            "  ],\n"
            "  \"path\": \"audio/drums.wav\",\n"
            "  \"ratio\": 0.1,\n"
            "  \"zeta\": 1\n"
            "}");
  EXPECT_NE(json::write(doc, {.escapeSlashes = true}).find("audio\\/drums.wav"), std::string::npos);
  // Writing what was read gives the same bytes.
  EXPECT_EQ(json::write(json::parse(text)), text);
}

TEST(Json, FloatsPrintFromTheirOwnShortestText) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"}, {-3.25f, "-3.25"}, {1.0f, "1.0"}, {1e-7f, "1e-07"}, {0.3f, "0.3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json::fromFloat(c.value).dump(), c.text);
  }
}

TEST(Json, StrictReadingNamesKeyAndPath) {
  const json::Value doc = json::parse(R"({"tracks":[{"name":"Bass","level":3.7,"count":3.0,
    "on":"yes","gone":null}]})");
  json::Reader root(doc);
  auto tracks = root.array("tracks");
  ASSERT_EQ(tracks.size(), 1u);
  const auto& track = tracks[0];
  EXPECT_EQ(track.string("name"), "Bass");
  EXPECT_EQ(track.integer("count"), 3);  // a whole number written as 3.0 reads
  EXPECT_FALSE(track.has("gone"));       // null counts as absent
  EXPECT_EQ(track.optString("gone"), std::nullopt);
  EXPECT_EQ(track.lenientBoolean("on"), std::nullopt);

  struct Case {
    const char* name;
    std::function<void()> read;
    const char* message;
  };
  const Case cases[] = {
      {"missing key", [&] { track.string("id"); },
       "No value associated with key \"id\" at tracks[0]."},
      {"null required", [&] { track.string("gone"); },
       "No value associated with key \"gone\" at tracks[0]."},
      {"not an integer", [&] { track.integer("level"); },
       "Expected an integer but found 3.7 at tracks[0].level."},
      {"wrong type", [&] { track.optBoolean("on"); },
       "Expected a boolean but found a string at tracks[0].on."},
      {"object expected", [&] { root.object("tracks"); },
       "Expected an object but found an array at tracks."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.read();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(Json, HugeNumbersAreRefusedAsIntegers) {
  const json::Value doc = json::parse(R"({"a":1e300,"b":18446744073709551615})");
  json::Reader r(doc);
  EXPECT_THROW(r.integer("a"), Error);
  EXPECT_THROW(r.integer("b"), Error);
}

TEST(Json, SyntaxErrorsAreUserErrors) {
  EXPECT_THROW(json::parse("{\"a\": }"), Error);
}

TEST(Json, FileRoundTrip) {
  test::TempDir dir;
  json::Value doc = {{"b", 2}, {"a", "x"}};
  json::writeFile(dir / "doc.json", doc);
  EXPECT_EQ(json::readFile(dir / "doc.json"), doc);
  EXPECT_THROW(json::readFile(dir / "missing.json"), Error);
}

}  // namespace tavrin
