#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "bridge/scripts.h"
#include "bridge/transport.h"
#include "bridge_fixture.h"

namespace velqor::desktop {
namespace {

std::vector<std::string> scripts_of(std::vector<UserEvent> events) {
  std::vector<std::string> scripts;
  for (UserEvent& event : events) {
    if (auto* eval = std::get_if<UserEvent::Eval>(&event.value)) {
      scripts.push_back(std::move(eval->script));
    } else {
      scripts.push_back("<exit>");
    }
  }
  return scripts;
}

TEST(BridgeScripts, ProgressDetail) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<std::string, std::string> cases[] = {
      {compact_json(progress_detail(0.08, "正在读取文档…", std::nullopt, std::nullopt)),
       R"({"fraction":0.08,"text":"正在读取文档…"})"},
      {compact_json(progress_detail(1, "x", 0u, 3u)),
       R"({"fraction":1.0,"text":"x","file_index":0,"file_total":3})"},
      {compact_json(progress_detail(nan, "x", std::nullopt, std::nullopt)),
       R"({"fraction":null,"text":"x"})"},
      {compact_json(progress_detail(-inf, "x", std::nullopt, std::nullopt)),
       R"({"fraction":null,"text":"x"})"},
      {compact_json(progress_detail(0.5, "x", 1u, std::nullopt)), R"({"fraction":0.5,"text":"x"})"},
      {compact_json(progress_detail(0.5, "x", std::nullopt, 2u)), R"({"fraction":0.5,"text":"x"})"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
  EXPECT_EQ(event_script("velqor-error", ordered_json("只支持 .docx 文件。")),
            R"(window.__velqorEvent('velqor-error', "只支持 .docx 文件。");)");
  EXPECT_EQ(reply_script(-7, ordered_json::parse(R"({"a":"\"\\\n"})")),
            R"(window.__velqorReply(-7, true, {"a":"\"\\\n"});)");
  EXPECT_EQ(error_reply_script(0, "a\"b"), R"(window.__velqorReply(0, false, "a\"b");)");
  // Line and paragraph separators would end a line for readers that split lines.
  EXPECT_EQ(reply_script(1, ordered_json("一\u2028二\u2029三")),
            R"(window.__velqorReply(1, true, "一\u2028二\u2029三");)");
  EXPECT_EQ(compact_json(ordered_json::array({"\u2027", "\u2028\u2028", "\u2030"})),
            "[\"\u2027\",\"\\u2028\\u2028\",\"\u2030\"]");
}

TEST(BridgeTransport, RequestReading) {
  const auto read = [](std::string_view text) { return read_request(ordered_json::parse(text)); };
  const IpcRequest full = read(R"({"id":12,"command":"check","payload":{"path":"a"}})");
  EXPECT_EQ(full.id, 12);
  EXPECT_EQ(full.command, "check");
  EXPECT_EQ(full.payload.dump(), R"({"path":"a"})");
  EXPECT_TRUE(read(R"({"id":1,"command":"x"})").payload.is_null());
  EXPECT_EQ(read(R"({"id":1,"command":5})").command, "");
  EXPECT_EQ(read(R"({"id":-9223372036854775808})").id, std::numeric_limits<std::int64_t>::min());
  for (std::string_view text : {R"({"id":5.5})", R"({"id":"7"})", R"({"id":1.0})", R"({"id":1e2})",
                                R"({"id":9223372036854775808})", R"({"id":true})", R"([1])"}) {
    EXPECT_EQ(read(text).id, 0) << text;
  }
}

TEST(BridgeTransport, FifoProxyKeepsOrderAndDropsAfterTheEnd) {
  FifoEventProxy proxy;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&proxy, t] {
      for (int i = 0; i < 100; ++i) {
        proxy.post_user_event(UserEvent::eval(std::to_string(t) + ":" + std::to_string(i)));
      }
    });
  }
  for (auto& producer : producers) producer.join();
  const auto scripts = scripts_of(proxy.drain());
  ASSERT_EQ(scripts.size(), 400u);
  // Each producer's events keep their order.
  std::vector<int> last(4, -1);
  for (const std::string& script : scripts) {
    const int t = script[0] - '0';
    const int i = std::stoi(script.substr(2));
    EXPECT_EQ(i, last[t] + 1);
    last[t] = i;
  }
  proxy.post_user_event(UserEvent::exit());
  proxy.close();
  EXPECT_FALSE(proxy.post_user_event(UserEvent::eval("late")));
  ASSERT_TRUE(proxy.wait_next().has_value());
  EXPECT_FALSE(proxy.wait_next().has_value());
}

class Transport : public Bridge {
 protected:
  Transport() {
    context.proxy = proxy;
    context.state = shared;
    shared->catalog = shared_catalog();
    shared->settings = state.settings;
  }
  // The scripts posted until the reply to `id`.
  std::vector<std::string> until_reply(std::int64_t id) {
    std::vector<std::string> scripts;
    const std::string prefix = "window.__velqorReply(" + std::to_string(id) + ", ";
    while (auto event = proxy->wait_next()) {
      if (auto* eval = std::get_if<UserEvent::Eval>(&event->value)) {
        scripts.push_back(eval->script);
        if (eval->script.starts_with(prefix)) break;
      } else {
        scripts.push_back("<exit>");
      }
    }
    return scripts;
  }
  std::shared_ptr<FifoEventProxy> proxy = std::make_shared<FifoEventProxy>();
  std::shared_ptr<AppState> shared = std::make_shared<AppState>();
  IpcHandlerContext context;
};

TEST_F(Transport, CancelIsAnsweredOnTheCallingThread) {
  handle_ipc_message(context, R"({"id":4,"command":"cancel","payload":{}})");
  EXPECT_EQ(scripts_of(proxy->drain()),
            std::vector<std::string>{"window.__velqorReply(4, true, null);"});
  EXPECT_TRUE(shared->cancel_requested->load());
  handle_ipc_message(context, "{not json");
  EXPECT_TRUE(proxy->drain().empty());
}

TEST_F(Transport, BusyCheckIsRefusedAndTheFlagIsClearedOnAdmission) {
  context.check_busy->store(true);
  shared->cancel_requested->store(true);
  handle_ipc_message(context, R"({"id":1,"command":"check_many","payload":{"paths":[]}})");
  EXPECT_EQ(scripts_of(proxy->drain()),
            std::vector<std::string>{R"(window.__velqorReply(1, false, "上一次检查还没结束");)"});
  EXPECT_TRUE(shared->cancel_requested->load());  // a refused check touches nothing

  context.check_busy->store(false);
  handle_ipc_message(context, R"({"id":2,"command":"check_many","payload":{"paths":[]}})");
  EXPECT_FALSE(shared->cancel_requested->load());
  EXPECT_EQ(until_reply(2),
            std::vector<std::string>{
                R"(window.__velqorReply(2, true, {"cancelled":false,"results":[]});)"});
  EXPECT_FALSE(context.check_busy->load());
}

TEST_F(Transport, FailedCheckFreesTheBusyFlag) {
  handle_ipc_message(context, R"({"id":3,"command":"check","payload":{}})");
  EXPECT_EQ(until_reply(3),
            std::vector<std::string>{R"(window.__velqorReply(3, false, "缺少参数 path");)"});
  EXPECT_FALSE(context.check_busy->load());
}

TEST_F(Transport, SelfTestUiEndsAfterTheCatalogReply) {
  context.self_test_ui = true;
  handle_ipc_message(context, R"({"id":5,"command":"app_info"})");
  EXPECT_EQ(until_reply(5).size(), 1u);
  handle_ipc_message(context, R"({"id":6,"command":"catalog"})");
  const auto scripts = until_reply(6);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].starts_with(R"(window.__velqorReply(6, true, {)"));
  auto exit = proxy->wait_next();
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(std::holds_alternative<UserEvent::Exit>(exit->value));
}

TEST_F(Transport, EveryProgressEventComesBeforeTheReply) {
  DocxBuilder doc;
  doc.body(heiti_body());
  const std::string path = doc.write(dir, "甲.docx");
  handle_ipc_message(context, R"({"id":8,"command":"check","payload":{"path":")" + path + R"("}})");
  const auto scripts = until_reply(8);
  ASSERT_EQ(scripts.size(), 12u);
  for (std::size_t i = 0; i + 1 < scripts.size(); ++i) {
    EXPECT_TRUE(scripts[i].starts_with("window.__velqorEvent('velqor-progress', ")) << scripts[i];
  }
}

TEST(BridgeTransport, InitScriptIsEmbedded) {
  EXPECT_NE(BRIDGE_INIT_SCRIPT.find("window.__velqorReply"), std::string_view::npos);
  EXPECT_NE(BRIDGE_INIT_SCRIPT.find("window.ipc.postMessage"), std::string_view::npos);
}

}  // namespace
}  // namespace velqor::desktop
