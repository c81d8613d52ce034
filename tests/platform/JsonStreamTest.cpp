#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/JsonStream.h"

namespace tavrin::json {
namespace {

// Writes a value tree through the stream writer, the way a document encoder would.
void stream(StreamWriter& w, const Value& v) {
  switch (v.type()) {
    case Value::value_t::object:
      w.beginObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        w.key(it.key());
        stream(w, it.value());
      }
      w.endObject();
      return;
    case Value::value_t::array:
      w.beginArray();
      for (const auto& e : v) stream(w, e);
      w.endArray();
      return;
    case Value::value_t::string:
      w.string(v.get_ref<const std::string&>());
      return;
    case Value::value_t::number_float:
      w.number(v.get<double>());
      return;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      w.integer(v.get<int64_t>());
      return;
    case Value::value_t::boolean:
      w.boolean(v.get<bool>());
      return;
    default:
      w.null();
      return;
  }
}

std::string streamed(const Value& v, WriteOptions options) {
  StreamWriter w(options);
  stream(w, v);
  return w.take();
}

Value randomValue(std::mt19937& rng, int depth) {
  static const std::vector<std::string> strings = {
      "",       "plain",        "a/b//c",     "quote\" and \\ back", "tab\tnew\nline\r",
      "\b\f",   "\x01\x1f\x7f", "Über → 🎸",   "bad \xC3 byte",       "cut \xE2\x82",
      "</tag>", "\xED\xA0\x80", "\xFF\xFE x",
  };
  static const std::vector<double> numbers = {
      0.0,       -0.0,   1.0,   -1.0, 0.1,           120.5,  1e-7,
      1e-5,      1e15,   1e16,  1e21, 123456789.125, 5e-324, 1.7976931348623157e308,
      2.0 / 3.0, -97.25, 3.0e-4};
  std::uniform_int_distribution<int> kind(0, depth > 3 ? 5 : 7);
  switch (kind(rng)) {
    case 0:
      return strings[rng() % strings.size()];
    case 1:
      return numbers[rng() % numbers.size()];
    case 2:
      return static_cast<int64_t>(rng()) - (1LL << 31);
    case 3:
      return rng() % 2 == 0;
    case 4:
      return nullptr;
    case 5:
      return std::numeric_limits<int64_t>::min();
    case 6: {
      Value a = Value::array();
      for (int n = int(rng() % 4); n > 0; --n) a.push_back(randomValue(rng, depth + 1));
      return a;
    }
    default: {
      Value o = Value::object();
      for (int n = int(rng() % 4); n > 0; --n)
        o[strings[rng() % strings.size()] + std::to_string(rng() % 10)] =
            randomValue(rng, depth + 1);
      return o;
    }
  }
}

TEST(JsonStreamWriter, WritesExactlyWhatTheTreeWriterWrites) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const Value v = randomValue(rng, 0);
    for (const bool slashes : {false, true}) {
      const WriteOptions options{.escapeSlashes = slashes};
      ASSERT_EQ(streamed(v, options), write(v, options)) << v.dump();
    }
  }
}

TEST(JsonStreamWriter, RefusesNonFiniteNumbersWithTheTreeWritersMessage) {
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (const double d : bad) {
    const Value docs[] = {Value(d), Value{{"songs", {Value::object(), {{"tempo", d}}}}},
                          Value{{"a", {{"b", Value::array({1, d})}}}}};
    for (const Value& doc : docs) {
      std::string expected, got;
      try {
        write(doc);
      } catch (const Error& e) {
        expected = e.what();
      }
      try {
        streamed(doc, {});
      } catch (const Error& e) {
        got = e.what();
      }
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(got, expected);
    }
  }
}

}  // namespace
}  // namespace tavrin::json
