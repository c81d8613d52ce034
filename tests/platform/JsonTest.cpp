#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "TavrinCore/platform/Json.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.message();
  }
  return "no error";
}

}  // namespace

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

TEST(Json, HugeNumbersAreRefusedAsIntegersAndFloats) {
  const json::Value doc = json::parse(R"({"a":1e300,"b":18446744073709551615,"c":-1e39})");
  json::Reader r(doc);
  EXPECT_THROW(r.integer("a"), Error);
  EXPECT_THROW(r.integer("b"), Error);
  // Beyond a float's range the value would turn into an infinity.
  EXPECT_EQ(errorOf([&] { r.optFloat("a"); }), "The number 1e+300 is too large at a.");
  EXPECT_EQ(errorOf([&] { r.at("c").asFloat(); }), "The number -1e+39 is too large at c.");
  EXPECT_EQ(r.optFloat("missing"), std::nullopt);
}

TEST(Json, EveryParseFailureIsAUserErrorWithoutTheLibrarysTag) {
  struct Case {
    const char* name;
    const char* text;
    const char* detail;  // expected in the message after the common beginning
  };
  const Case cases[] = {
      {"syntax", "{\"a\": }", "syntax error"},
      {"empty", "", "unexpected end of input"},
      {"number too large", "1e400", "a number is too large to be read"},
      {"negative number too large", "[-1e400]", "1e400"},
      {"nested number too large", "{\"a\":{\"b\":[1,2e308]}}", "2e308"},
      {"lone surrogate", "\"\\ud800\"", "surrogate"},
      {"trailing text", "{} x", "syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    try {
      json::parse(c.text);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      message = e.message();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not our Error: " << e.what();
    }
    EXPECT_EQ(message.rfind("The data couldn't be read because it isn't valid JSON: ", 0), 0u)
        << message;
    EXPECT_NE(message.find(c.detail), std::string::npos) << message;
    EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
  }
}

TEST(Json, NumbersThatAreNotFiniteAreNeverWritten) {
  struct Case {
    const char* name;
    json::Value value;
    const char* message;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"a key",
       {{"gain", inf}},
       "Could not save: the number at gain is not finite (it is infinity)."},
      {"deep in arrays and objects",
       {{"tracks", json::Value::array({json::Value::object(), {{"regions", {1.0, -inf}}}})}},
       "Could not save: the number at tracks[1].regions[1] is not finite (it is -infinity)."},
      {"not a number",
       {{"fades", {{"inSeconds", nan}}}},
       "Could not save: the number at fades.inSeconds is not finite (it is NaN)."},
      {"the value itself", json::Value(nan),
       "Could not save: the value is not a finite number (it is NaN)."},
      {"a float made from a float",
       {{"level", json::fromFloat(std::numeric_limits<float>::infinity())}},
       "Could not save: the number at level is not finite (it is infinity)."},
  };
  test::TempDir dir;
  const auto file = dir / "doc.json";
  json::writeFile(file, {{"kept", 1}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { json::write(c.value); }), c.message);
    EXPECT_EQ(errorOf([&] { json::writeFile(file, c.value); }), c.message);
    EXPECT_EQ(json::readFile(file), (json::Value{{"kept", 1}}));  // the old file stays
  }
  // Finite extremes are written and read back exactly.
  const json::Value extremes = {{"max", std::numeric_limits<double>::max()},
                                {"min", -std::numeric_limits<double>::denorm_min()}};
  EXPECT_EQ(json::parse(json::write(extremes)), extremes);
}

TEST(Json, FileRoundTrip) {
  test::TempDir dir;
  json::Value doc = {{"b", 2}, {"a", "x"}};
  json::writeFile(dir / "doc.json", doc);
  EXPECT_EQ(json::readFile(dir / "doc.json"), doc);
  EXPECT_THROW(json::readFile(dir / "missing.json"), Error);
}

}  // namespace tavrin
