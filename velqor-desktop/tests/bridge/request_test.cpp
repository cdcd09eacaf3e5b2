// The request reader: whatever the page posts is read in time and memory that follow its size,
// never its depth, and every message with an id is answered.
#include "bridge/request.h"

#include <gtest/gtest.h>

#include <string>

namespace velqor::desktop {
namespace {

using nlohmann::ordered_json;

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(DecodableJsonText, LoneSurrogatesAndBytesThatAreNotUtf8BecomeU_FFFD) {
  const struct {
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {R"(["公司","😀","\ud83d\ude00","\u0041"])", std::nullopt},
      {R"(["公司\ud83d"])", R"(["公司\uFFFD"])"},
      {R"(["\uDE00尾"])", R"(["\uFFFD尾"])"},
      {R"(["\ud83d\ud83d\ude00"])", R"(["\uFFFD\ud83d\ude00"])"},
      {R"(["\ud83d\u0041"])", R"(["\uFFFD\u0041"])"},
      {R"(["\ud83d"])", R"(["\uFFFD"])"},
      // Escaped backslashes and quotes are stepped over: this is text, not an escape.
      {R"(["\\ud83d","\"\\\ud83d"])", R"(["\\ud83d","\"\\\uFFFD"])"},
      // Outside strings nothing is touched; the parser refuses it.
      {R"(\ud83d)", std::nullopt},
      {"[\"a\xFF\"]", "[\"a\uFFFD\"]"},
      {"[\"\xF0\x9F\\ud83d\"]", "[\"\uFFFD\uFFFD\\uFFFD\"]"},
      // A text cut short inside an escape.
      {R"(["\ud8)", std::nullopt},
      {R"(["\)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodable_json_text(c.text), c.expected) << c.text;
  }
}

TEST(ReadPostedMessage, RequestsErrorsAndWhichAreAnswered) {
  const struct {
    std::string body;
    std::int64_t id;
    std::string command;
    std::optional<RequestError> error;
    bool answered;
  } cases[] = {
      {R"({"id":3,"command":"catalog","payload":{}})", 3, "catalog", std::nullopt, true},
      {R"({"id":4,"command":"c\ud83d"})", 4, "c\uFFFD", std::nullopt, true},
      {"[1]", 0, "", std::nullopt, true},
      {R"({"id":5,"command":"x","payload":)" + nested_arrays(100000) + "}", 5, "",
       RequestError::kTooDeep, true},
      {nested_arrays(kMaxRequestDepth + 1), 0, "", RequestError::kTooDeep, true},
      {R"({"id":6,"payload":[1,2)", 6, "", RequestError::kNotJson, true},
      {R"({"id":7,"command":"x"}})", 7, "", RequestError::kNotJson, true},
      {R"({"id":"7","command":)", 0, "", RequestError::kNotJson, false},
      {R"({"command":"x")", 0, "", RequestError::kNotJson, false},
      {"", 0, "", RequestError::kNotJson, false},
      {"not json", 0, "", RequestError::kNotJson, false},
  };
  for (const auto& c : cases) {
    const PostedMessage posted = read_posted_message(c.body);
    const std::string shown = c.body.substr(0, 60);
    EXPECT_EQ(posted.request.id, c.id) << shown;
    EXPECT_EQ(posted.request.command, c.command) << shown;
    EXPECT_EQ(posted.error, c.error) << shown;
    EXPECT_EQ(posted.answered, c.answered) << shown;
  }
}

TEST(ReadPostedMessage, NestingUpToTheLimitIsKept) {
  // The message object is the first level: its payload may nest one level less.
  const std::size_t payload_depth = kMaxRequestDepth - 1;
  const PostedMessage at_limit = read_posted_message(R"({"id":1,"command":"x","payload":)" +
                                                     nested_arrays(payload_depth) + "}");
  ASSERT_FALSE(at_limit.error);
  const ordered_json* level = &at_limit.request.payload;
  std::size_t depth = 0;
  while (level->is_array()) {
    ++depth;
    if (level->empty()) break;
    level = &level->front();
  }
  EXPECT_EQ(depth, payload_depth);
  EXPECT_EQ(read_posted_message(R"({"id":1,"command":"x","payload":)" +
                                nested_arrays(payload_depth + 1) + "}")
                .error,
            RequestError::kTooDeep);
}

TEST(ReadPostedMessage, TheLastOfTwoEqualKeysCounts) {
  const PostedMessage posted = read_posted_message(
      R"({"id":1,"command":"a","payload":{"k":1,"k":{"m":[2]}},"command":"b"})");
  EXPECT_EQ(posted.request.command, "b");
  EXPECT_EQ(posted.request.payload.dump(), R"({"k":{"m":[2]}})");
}

// `head`, then as many `fill` bytes as make a text of `size` bytes with `tail`.
std::string text_of_size(const std::string& head, char fill, const std::string& tail,
                         std::size_t size) {
  return head + std::string(size - head.size() - tail.size(), fill) + tail;
}

TEST(ReadPostedMessage, AMessageBeyondTheSizeLimitIsRefusedUnread) {
  const std::size_t over = kMaxRequestBytes + 1;
  const std::string paths = R"({"id":9,"command":"check_many","payload":{"paths":[")";
  // An id cut by the end of the part looked at (4,096 bytes) is not read as a shorter number.
  const std::string cut_id = R"({"id":)" + std::string(4090 - 6, ' ') + "1234567890,";
  const struct {
    std::string body;
    std::int64_t id;
    std::optional<RequestError> error;
    bool answered;
  } cases[] = {
      {text_of_size(paths, 'x', R"("]}})", kMaxRequestBytes), 9, std::nullopt, true},
      {text_of_size(paths, 'x', R"("]}})", over), 9, RequestError::kTooLarge, true},
      // Not JSON past its start: refused for its size all the same, under its id.
      {text_of_size(R"({"id":-3,)", '[', "", over), -3, RequestError::kTooLarge, true},
      {text_of_size(R"({"command":"x","payload":")", 'x', R"("})", over), 0,
       RequestError::kTooLarge, false},
      {text_of_size(R"({"payload":")", 'x', R"(","id":5})", over), 0, RequestError::kTooLarge,
       false},
      {text_of_size(cut_id, ' ', "}", over), 0, RequestError::kTooLarge, false},
  };
  for (const auto& c : cases) {
    const PostedMessage posted = read_posted_message(c.body);
    const std::string shown = c.body.substr(0, 40);
    EXPECT_EQ(posted.request.id, c.id) << shown;
    EXPECT_EQ(posted.error, c.error) << shown;
    EXPECT_EQ(posted.answered, c.answered) << shown;
    if (c.error) {
      EXPECT_EQ(posted.request.command, "") << shown;
    }
  }
}

TEST(RequestErrorMessage, EveryKindHasItsText) {
  EXPECT_EQ(request_error_message(RequestError::kNotJson), "请求无法读取：不是有效的 JSON");
  EXPECT_EQ(request_error_message(RequestError::kTooDeep), "请求无法读取：嵌套超过 256 层");
  EXPECT_EQ(request_error_message(RequestError::kTooLarge), "请求无法读取：大小超过上限 16 MB");
}

}  // namespace
}  // namespace velqor::desktop
