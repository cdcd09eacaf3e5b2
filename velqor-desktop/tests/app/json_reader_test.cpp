// The JSON reader: the values and the errors of the JSON library's own reader, for objects of any
// number of keys, repeated ones included.
#include "app/json_reader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace velqor::desktop {
namespace {

using nlohmann::ordered_json;

// {"k0":0,"k1":1,…} with `keys` members; every `repeat`-th key (when not 0) is the key of the
// member `back` places before it, with a value of its own.
std::string object_of_keys(int keys, int repeat, int back) {
  std::string text = "{";
  for (int i = 0; i < keys; ++i) {
    if (i > 0) text += ',';
    const int key = repeat > 0 && i % repeat == repeat - 1 ? i - back : i;
    text += "\"k" + std::to_string(key) + "\":" + std::to_string(i);
  }
  return text + "}";
}

TEST(ReadJson, ValuesAsTheLibraryReadsThem) {
  const struct {
    std::string text;
    std::string expected;  // compact
  } cases[] = {
      {R"({"b":1,"a":[true,null,"甲"],"c":{"d":-2,"e":2.5,"f":18446744073709551615}})",
       R"({"b":1,"a":[true,null,"甲"],"c":{"d":-2,"e":2.5,"f":18446744073709551615}})"},
      {" [ ] ", "[]"},
      {"{}", "{}"},
      {R"("\u00e9\ud83d\ude00")", "\"é😀\""},
      // A repeated key keeps its first place and takes the last value.
      {R"({"k":1,"m":2,"k":{"n":[3]}})", R"({"k":{"n":[3]},"m":2})"},
      {R"({"k":1,"k":2,"k":3})", R"({"k":3})"},
      {R"([{"a":1,"a":2},{"a":[{"b":1,"b":{"c":1,"c":2}}]}])",
       R"([{"a":2},{"a":[{"b":{"c":2}}]}])"},
      // A repeated key whose earlier value was an object: the later value replaces it whole.
      {R"({"p":{"x":1},"q":0,"p":{"y":2}})", R"({"p":{"y":2},"q":0})"},
  };
  for (const auto& c : cases) {
    const JsonRead read = read_json(c.text);
    ASSERT_FALSE(read.error) << c.text << ": " << read.error->message;
    EXPECT_FALSE(read.too_deep) << c.text;
    EXPECT_EQ(read.value.dump(), c.expected) << c.text;
    // The library's own reader gives the same.
    EXPECT_EQ(read.value, ordered_json::parse(c.text)) << c.text;
  }
}

TEST(ReadJson, ObjectsOfManyKeysWithAndWithoutRepeats) {
  // The library's own reader, which takes a time in the square of the keys, is the oracle for
  // a few thousand.
  const struct {
    int keys;
    int repeat;
    int back;
  } cases[] = {
      {3000, 0, 0},
      // Every third key repeats the one just before it; every 100th one repeats a key from far
      // back.
      {3000, 3, 1},
      {3000, 100, 77},
      // Around the size where repeats stop being found by comparing every pair.
      {16, 4, 2},
      {17, 4, 2},
  };
  for (const auto& c : cases) {
    const std::string text = object_of_keys(c.keys, c.repeat, c.back);
    const JsonRead read = read_json(text);
    ASSERT_FALSE(read.error);
    EXPECT_EQ(read.value, ordered_json::parse(text)) << c.keys << " keys, repeat " << c.repeat;
  }
  // One key given many times over among many others, and keys that begin like it (k7, k70,
  // k700): it keeps its first place and takes its last value.
  std::string text = "{";
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) text += ',';
    text += "\"k" + std::to_string(i % 500 == 499 ? 7 : i) + "\":" + std::to_string(i);
  }
  text += "}";
  const JsonRead repeated = read_json(text);
  ASSERT_FALSE(repeated.error);
  EXPECT_EQ(repeated.value, ordered_json::parse(text));
  EXPECT_EQ(repeated.value.size(), 4990u);
  EXPECT_EQ(std::next(repeated.value.begin(), 7).key(), "k7");
  EXPECT_EQ(repeated.value["k7"], 4999);
  EXPECT_EQ(repeated.value["k70"], 70);
  // Spelled out for one: k0..k4 with k3 given again as the last member.
  EXPECT_EQ(read_json(R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k3":5})").value.dump(),
            R"({"k0":0,"k1":1,"k2":2,"k3":5,"k4":4})");
  // 300,000 keys, every 1,000th repeating the key 777 places before it.
  const JsonRead many = read_json(object_of_keys(300000, 1000, 777));
  ASSERT_FALSE(many.error);
  EXPECT_EQ(many.value.size(), 300000u - 300u);
  EXPECT_EQ(many.value.begin().key(), "k0");
  EXPECT_EQ(many.value["k222"], 999);
  EXPECT_EQ(many.value["k223"], 223);
  EXPECT_EQ((--many.value.end()).key(), "k299998");
}

TEST(ReadJson, ErrorsCarryTheLibrarysMessageAndPosition) {
  const struct {
    std::string text;
    std::size_t byte;
    std::string message;
    std::string partial;  // what was read before the fault
  } cases[] = {
      {"", 1,
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal",
       "null"},
      {R"({"id":6,"payload":[1,2)", 23,
       "[json.exception.parse_error.101] parse error at line 1, column 23: syntax error while "
       "parsing array - unexpected end of input; expected ']'",
       R"({"id":6,"payload":[1,2]})"},
      {R"({"id":7,"k":1,"k":2}})", 21,
       "[json.exception.parse_error.101] parse error at line 1, column 21: syntax error while "
       "parsing value - unexpected '}'; expected end of input",
       R"({"id":7,"k":2})"},
      // A number beyond what a double holds stops the text as well.
      {R"({"a":1e999})", 10, "[json.exception.out_of_range.406] number overflow parsing '1e999'",
       "{}"},
  };
  for (const auto& c : cases) {
    const JsonRead read = read_json(c.text);
    ASSERT_TRUE(read.error) << c.text;
    EXPECT_EQ(read.error->byte, c.byte) << c.text;
    EXPECT_EQ(read.error->message, c.message) << c.text;
    EXPECT_EQ(read.value.dump(), c.partial) << c.text;
  }
}

TEST(ReadJson, NestingBeyondTheLimitIsLeftOut) {
  const JsonRead read = read_json(R"({"a":[[1]],"b":[[[2]]],"c":3})", 3);
  EXPECT_FALSE(read.error);
  EXPECT_TRUE(read.too_deep);
  EXPECT_EQ(read.value.dump(), R"({"a":[[1]],"b":[[]],"c":3})");
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(read_json(deep).too_deep);
  EXPECT_TRUE(read_json(deep, 99999).too_deep);
}

}  // namespace
}  // namespace velqor::desktop
