#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "app/settings.h"
#include "bridge/scripts.h"
#include "bridge/transport.h"
#include "bridge_fixture.h"
#include "build_speed.h"
#include "files.h"
#include "pipeline/result_json.h"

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

// A check result of `groups` groups of `examples` examples each, as the page receives it.
ordered_json result_of(int groups, int examples) {
  ordered_json value = {{"counts", {{"blocking", 0}, {"major", groups * examples}}},
                        {"groups", ordered_json::array()}};
  for (int g = 0; g < groups; ++g) {
    ordered_json group = {{"rule_id", fmt::format("font.size.r{}", g)},
                          {"total", examples},
                          {"advice", ""},
                          {"examples", ordered_json::array()}};
    for (int e = 0; e < examples; ++e) {
      group["examples"].push_back(
          {{"severity", "major"},
           {"message", fmt::format("字号应为四号\"{}\"，实为 \u2028五号", e)},
           {"where", fmt::format("第一章 > 第{}段", e + 1)},
           {"para_index", e}});
    }
    value["groups"].push_back(std::move(group));
  }
  value["docx_name"] = "甲-带批注.docx";
  return value;
}

// The arguments of a script "window.__velqorReplyXxx(a, b, …);" as a JSON array.
ordered_json script_arguments(const std::string& script, std::string_view function) {
  const std::string prefix = fmt::format("window.{}(", function);
  EXPECT_TRUE(script.starts_with(prefix)) << script.substr(0, 80);
  EXPECT_TRUE(script.ends_with(");"));
  return ordered_json::parse("[" + script.substr(prefix.size(), script.size() - prefix.size() - 2) +
                             "]");
}

// What the page makes of a long reply: the start's value with each piece's elements appended
// to the array its path leads to, in order.
ordered_json assembled(const std::string& start, const std::vector<std::string>& pieces) {
  const ordered_json head = script_arguments(start, "__velqorReplyStart");
  EXPECT_EQ(head[1].get<std::size_t>(), pieces.size());
  ordered_json value = ordered_json::parse(head[2].get<std::string>());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const ordered_json piece = script_arguments(pieces[k], "__velqorReplyPiece");
    EXPECT_EQ(piece[1].get<std::size_t>(), k);
    ordered_json* target = &value;
    for (const ordered_json& step : piece[2]) {
      target = step.is_string() ? &(*target)[step.get<std::string>()]
                                : &(*target)[step.get<std::size_t>()];
    }
    for (ordered_json& item : ordered_json::parse(piece[3].get<std::string>())) {
      target->push_back(std::move(item));
    }
  }
  return value;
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
  // The scripts posted until the reply to `id`, or the start of a long one.
  std::vector<std::string> until_reply(std::int64_t id) {
    std::vector<std::string> scripts;
    const std::string prefix = "window.__velqorReply(" + std::to_string(id) + ", ";
    const std::string start = "window.__velqorReplyStart(" + std::to_string(id) + ", ";
    while (auto event = proxy->wait_next()) {
      if (auto* eval = std::get_if<UserEvent::Eval>(&event->value)) {
        scripts.push_back(eval->script);
        if (eval->script.starts_with(prefix) || eval->script.starts_with(start)) break;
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

// `cancel` with a path is answered on the calling thread too: a document taken out of the
// running batch is kept for it, one taken out while no check runs is in none and is not kept, and
// a path that is no text is refused with the command's message. The next check starts with none.
TEST_F(Transport, RemovalFromABatchIsAnsweredOnTheCallingThread) {
  handle_ipc_message(context, R"({"id":1,"command":"cancel","payload":{"path":"/in/甲.docx"}})");
  EXPECT_FALSE(shared->batch_removals.contains("/in/甲.docx"));
  ASSERT_TRUE(context.checks->admit(0));
  handle_ipc_message(context, R"({"id":2,"command":"cancel","payload":{"path":"/in/甲.docx"}})");
  handle_ipc_message(context, R"({"id":3,"command":"cancel","payload":{"path":7}})");
  EXPECT_EQ(scripts_of(proxy->drain()),
            (std::vector<std::string>{"window.__velqorReply(1, true, null);",
                                      "window.__velqorReply(2, true, null);",
                                      R"(window.__velqorReply(3, false, "缺少参数 path");)"}));
  EXPECT_TRUE(shared->batch_removals.contains("/in/甲.docx"));
  EXPECT_FALSE(shared->cancel_requested->load());

  context.checks->release();
  handle_ipc_message(context, R"({"id":4,"command":"check_many","payload":{"paths":[]}})");
  EXPECT_FALSE(shared->batch_removals.contains("/in/甲.docx"));
  EXPECT_EQ(until_reply(4).size(), 1u);
}

TEST_F(Transport, BusyCheckIsRefusedAndTheFlagIsClearedOnAdmission) {
  ASSERT_TRUE(context.checks->admit(0));
  shared->cancel_requested->store(true);
  handle_ipc_message(context, R"({"id":1,"command":"check_many","payload":{"paths":[]}})");
  EXPECT_EQ(scripts_of(proxy->drain()),
            std::vector<std::string>{R"(window.__velqorReply(1, false, "上一次检查还没结束");)"});
  EXPECT_TRUE(shared->cancel_requested->load());  // a refused check touches nothing

  context.checks->release();
  handle_ipc_message(context, R"({"id":2,"command":"check_many","payload":{"paths":[]}})");
  EXPECT_FALSE(shared->cancel_requested->load());
  EXPECT_EQ(until_reply(2),
            std::vector<std::string>{
                R"(window.__velqorReply(2, true, {"cancelled":false,"results":[]});)"});
  EXPECT_FALSE(context.checks->busy());
}

TEST_F(Transport, FailedCheckFreesTheBusyFlag) {
  handle_ipc_message(context, R"({"id":3,"command":"check","payload":{}})");
  EXPECT_EQ(until_reply(3),
            std::vector<std::string>{R"(window.__velqorReply(3, false, "缺少参数 path");)"});
  EXPECT_FALSE(context.checks->busy());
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

TEST_F(Transport, PiecesOfALongReplyAreHandedOutOnceEachInOrder) {
  const std::uint64_t reply = context.held->new_reply();
  context.held->hold(7, reply, {"a", "b"});
  const auto ask = [&](std::string_view payload) {
    EXPECT_TRUE(handle_ipc_message(
        context, fmt::format(R"({{"id":7,"command":"reply_piece","payload":{}}})", payload)));
    return scripts_of(proxy->drain());
  };
  const auto piece = [&](int index) {
    return fmt::format(R"({{"index":{},"reply":{}}})", index, reply);
  };
  const std::vector<std::string> none_0{"window.__velqorReplyPiece(7, 0, null, null);"};
  const std::vector<std::string> none_1{"window.__velqorReplyPiece(7, 1, null, null);"};
  EXPECT_EQ(ask(piece(0)), std::vector<std::string>{"a"});
  // Each piece is answered once: asked again, there is no such piece.
  EXPECT_EQ(ask(piece(0)), none_0);
  // A piece is asked for under the reply's number.
  EXPECT_EQ(ask(R"({"index":1})"), none_1);
  EXPECT_EQ(ask(fmt::format(R"({{"index":1,"reply":{}}})", reply + 1)), none_1);
  EXPECT_EQ(ask(fmt::format(R"({{"index":"1","reply":{}}})", reply)), none_0);
  EXPECT_EQ(ask(piece(1)), std::vector<std::string>{"b"});
  EXPECT_EQ(ask(piece(1)), none_1);
  // Only the newest few replies are kept.
  std::vector<std::uint64_t> numbers;
  for (std::int64_t id = 1; id <= static_cast<std::int64_t>(kHeldRepliesMax) + 1; ++id) {
    numbers.push_back(context.held->new_reply());
    context.held->hold(id, numbers.back(), {fmt::format("piece of {}", id)});
  }
  EXPECT_FALSE(context.held->take(1, numbers[0], 0).has_value());
  EXPECT_EQ(context.held->take(2, numbers[1], 0), "piece of 2");
}

TEST_F(Transport, ALongReplyReachesThePageThroughItsPieces) {
  shared->presets_dir = fs::path(dir.path()) / "presets";
  ordered_json words = ordered_json::array();
  for (int i = 0; i < 20000; ++i) words.push_back(fmt::format("某某建设集团第{}分公司", i));
  const ordered_json payload = {
      {"mode", "暗标"}, {"items", {{"identity.blacklist", {{"params", {{"words", words}}}}}}}};
  const ordered_json save = {
      {"id", 1}, {"command", "preset_save"}, {"payload", {{"name", "大"}, {"payload", payload}}}};
  handle_ipc_message(context, save.dump());
  ASSERT_EQ(until_reply(1), std::vector<std::string>{"window.__velqorReply(1, true, null);"});

  handle_ipc_message(context, R"({"id":2,"command":"preset_load","payload":{"name":"大"}})");
  auto event = proxy->wait_next();
  ASSERT_TRUE(event.has_value());
  const std::string start = std::get<UserEvent::Eval>(event->value).script;
  const ordered_json head = script_arguments(start, "__velqorReplyStart");
  const std::size_t count = head[1].get<std::size_t>();
  ASSERT_GT(count, 1u);
  std::vector<std::string> pieces;
  for (std::size_t k = 0; k < count; ++k) {
    handle_ipc_message(
        context,
        fmt::format(R"({{"id":2,"command":"reply_piece","payload":{{"index":{},"reply":{}}}}})", k,
                    head[3].dump()));
    auto piece = proxy->wait_next();
    ASSERT_TRUE(piece.has_value());
    pieces.push_back(std::get<UserEvent::Eval>(piece->value).script);
  }
  EXPECT_EQ(assembled(start, pieces), payload);
}

// A page reloaded while it read a long reply numbers its requests from 1 again: a later reply
// under the same id gets its own pieces, never those of the reply left unread.
TEST_F(Transport, ALongReplyNeverCarriesThePiecesOfAnEarlierOneUnderItsId) {
  shared->presets_dir = fs::path(dir.path()) / "presets";
  const auto payload_of = [](std::string_view word) {
    ordered_json words = ordered_json::array();
    for (int i = 0; i < 20000; ++i) words.push_back(fmt::format("{}建设集团第{}分公司", word, i));
    return ordered_json{{"mode", "暗标"},
                        {"items", {{"identity.blacklist", {{"params", {{"words", words}}}}}}}};
  };
  const ordered_json first = payload_of("甲");
  const ordered_json second = payload_of("乙");
  for (const auto& [name, payload] : {std::pair{"甲", first}, std::pair{"乙", second}}) {
    const ordered_json save = {
        {"id", 1}, {"command", "preset_save"}, {"payload", {{"name", name}, {"payload", payload}}}};
    handle_ipc_message(context, save.dump());
    ASSERT_EQ(until_reply(1), std::vector<std::string>{"window.__velqorReply(1, true, null);"});
  }
  const auto start_of = [&](std::string_view name) {
    handle_ipc_message(
        context,
        fmt::format(R"({{"id":30,"command":"preset_load","payload":{{"name":"{}"}}}})", name));
    auto event = proxy->wait_next();
    EXPECT_TRUE(event.has_value());
    return std::get<UserEvent::Eval>(event->value).script;
  };
  const auto pieces_of = [&](const std::string& start) {
    const ordered_json head = script_arguments(start, "__velqorReplyStart");
    std::vector<std::string> pieces;
    for (std::size_t k = 0; k < head[1].get<std::size_t>(); ++k) {
      const ordered_json ask = {{"id", 30},
                                {"command", "reply_piece"},
                                {"payload", {{"index", k}, {"reply", head.at(3)}}}};
      handle_ipc_message(context, ask.dump());
      pieces.push_back(std::get<UserEvent::Eval>(proxy->wait_next()->value).script);
    }
    return pieces;
  };
  // The first reply's start was read, none of its pieces: the page was reloaded.
  const std::string unread = start_of("甲");
  const std::string start = start_of("乙");
  EXPECT_EQ(assembled(start, pieces_of(start)), second);
  // What the reloaded page never asked for is still the first reply's own.
  EXPECT_EQ(assembled(unread, pieces_of(unread)), first);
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

// A cancel that comes after the reply is made, in the last moment before it is posted, is
// honoured: a check's result never reaches the page, its files are taken away and the results
// are again those of the check before; a batch keeps its finished documents and says it was
// cancelled. Short and long (pieced) replies alike; the slot is free afterwards.
TEST_F(Transport, ACancelJustBeforeTheReplyIsPostedIsHonoured) {
  ASSERT_TRUE(save_anchor_limit(shared->settings.settings_file, 0).ok());
  const fs::path out = fs::path(dir.path()) / "out";
  ASSERT_TRUE(save_output_dir(shared->settings.settings_file, out).ok());
  const std::vector<ResultFiles> earlier{{fs::path("/earlier.docx"), fs::path("/earlier.xlsx")}};
  const auto document = [&](const std::string& name, std::size_t paragraphs) {
    DocxBuilder doc;
    doc.body(keyword_body(paragraphs));
    return doc.write(dir, name);
  };
  struct Case {
    const char* what;
    std::string command;
    ordered_json payload;
    std::string reply_start;  // the reply as the page gets it, its start
    std::size_t files_kept;   // in the output folder
  };
  const Case cases[] = {
      {"a short result",
       "check",
       {{"path", document("短.docx", 3)}, {"blacklist", {"自测关键词"}}},
       R"(window.__velqorReply(9, true, {"cancelled":true});)",
       0},
      {"a result sent in pieces",
       "check",
       {{"path", document("长.docx", 3000)}, {"blacklist", {"自测关键词"}}},
       R"(window.__velqorReply(9, true, {"cancelled":true});)",
       0},
      {"a batch",
       "check_many",
       {{"paths", {document("批.docx", 3)}}, {"blacklist", {"自测关键词"}}},
       R"(window.__velqorReply(9, true, {"cancelled":true,"results":[{"counts":)",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    ASSERT_TRUE(shared->results.replace(earlier).ok());
    ASSERT_TRUE(context.checks->admit(1));
    CommandJob job;
    job.proxy = proxy;
    job.state = shared;
    job.command = c.command;
    job.payload = c.payload;
    job.checks = context.checks;
    job.held = context.held;
    job.id = 9;
    job.reply_ready = [&] { shared->cancel_requested->store(true); };
    run_command(std::move(job));
    shared->cancel_requested->store(false);

    const std::vector<std::string> scripts = until_reply(9);
    ASSERT_FALSE(scripts.empty());
    EXPECT_TRUE(scripts.back().starts_with(c.reply_start)) << scripts.back().substr(0, 120);
    for (const std::string& script : scripts) {
      EXPECT_FALSE(script.starts_with("window.__velqorReplyStart(")) << script.substr(0, 120);
    }
    EXPECT_EQ(testdocx::folder_names(out).size(), c.files_kept);
    EXPECT_FALSE(context.checks->busy());
    if (c.command == "check") {
      EXPECT_EQ(*shared->results.snapshot(), earlier);
    }
  }
}

// A proxy that runs `on_first_post` before it queues the first event posted through it.
class FirstPostHook final : public EventLoopProxy {
 public:
  bool post_user_event(UserEvent event) override {
    if (on_first_post) std::exchange(on_first_post, {})();
    return queue->post_user_event(std::move(event));
  }
  std::function<void()> on_first_post;
  std::shared_ptr<FifoEventProxy> queue;
};

// A page loaded anew while a check of the page before runs: the check is cancelled, every script
// it posts is for the earlier load and dropped for the new one, and the new page's check is
// admitted once the cancelled one has ended.
TEST_F(Transport, ANewPageCancelsTheCheckOfThePageBeforeAndGetsNoneOfItsScripts) {
  const fs::path out = fs::path(dir.path()) / "out";
  ASSERT_TRUE(save_output_dir(shared->settings.settings_file, out).ok());
  DocxBuilder doc;
  doc.body(heiti_body());
  const std::string path = doc.write(dir, "甲.docx");
  const std::string check = R"({"id":1,"command":"check","payload":{"path":")" + path + R"("}})";
  auto hooked = std::make_shared<FirstPostHook>();
  hooked->queue = proxy;
  context.proxy = hooked;
  ASSERT_EQ(on_page_load(context), 1u);
  // The reload comes as the check reports its first progress.
  hooked->on_first_post = [&] { EXPECT_EQ(on_page_load(context), 2u); };
  ASSERT_TRUE(handle_ipc_message(context, check));

  std::vector<UserEvent> first;
  while (auto event = proxy->wait_next()) {
    const std::string script = std::get<UserEvent::Eval>(event->value).script;
    first.push_back(std::move(*event));
    if (script.starts_with("window.__velqorReply(1, ")) break;
  }
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(std::get<UserEvent::Eval>(first.back().value).script,
            R"(window.__velqorReply(1, true, {"cancelled":true});)");
  for (const UserEvent& event : first) {
    EXPECT_EQ(event.page_load, 1u);
    EXPECT_TRUE(is_for_page(event, 1));
    EXPECT_FALSE(is_for_page(event, 2));
  }
  EXPECT_TRUE(testdocx::folder_names(out).empty());

  // The new page's check, under the same id, runs to its result.
  ASSERT_TRUE(context.checks->wait_until_free(testdocx::goal_limit(std::chrono::seconds(1))));
  ASSERT_TRUE(handle_ipc_message(context, check));
  const auto second = proxy->wait_next();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->page_load, 2u);
  const std::vector<std::string> scripts = until_reply(1);
  EXPECT_TRUE(scripts.back().starts_with(R"(window.__velqorReply(1, true, {"counts":)"));
  EXPECT_EQ(testdocx::folder_names(out).size(), 2u);
  // A script for whatever page is shown (a dropped file) reaches every page.
  EXPECT_TRUE(is_for_page(UserEvent::eval("drop"), 2));
}

TEST(BridgeScripts, ShortReplyIsOneScript) {
  const ordered_json value = result_of(2, 20);
  const ReplyScripts scripts = reply_scripts(3, 1, value);
  EXPECT_EQ(scripts.first, reply_script(3, value));
  EXPECT_TRUE(scripts.pieces.empty());
}

TEST(BridgeScripts, LongReplyIsRebuiltFromItsPieces) {
  // A result of one group far larger than a piece; of many groups each smaller than one; and a
  // batch whose rows hold them.
  const ordered_json one = result_of(1, 9000);
  const ordered_json many = result_of(40, 120);
  const ordered_json batch = {{"cancelled", false}, {"results", {one, many, result_of(1, 3)}}};
  for (const ordered_json& value : {one, many, batch}) {
    const ReplyScripts scripts = reply_scripts(12, 4, value);
    EXPECT_EQ(script_arguments(scripts.first, "__velqorReplyStart")[3], 4);
    ASSERT_GT(scripts.pieces.size(), 2u);
    EXPECT_LT(scripts.first.size(), kReplyPieceBytes);
    for (const std::string& piece : scripts.pieces) {
      // A piece's text is escaped once more as a string, which lengthens it a little.
      EXPECT_LT(piece.size(), kReplyPieceBytes * 3 / 2);
    }
    EXPECT_EQ(assembled(scripts.first, scripts.pieces), value);
  }
}

TEST(BridgeScripts, ALongReplyIsGivenUpWhenItsStopQuestionSaysSo) {
  const ordered_json value = result_of(1, 9000);
  // Never asked to stop: the same scripts as without a question, which is asked on the way.
  int asked = 0;
  const std::function<bool()> never = [&asked] {
    ++asked;
    return false;
  };
  const auto whole = reply_scripts(5, 2, value, never);
  ASSERT_TRUE(whole.has_value());
  EXPECT_GT(asked, 0);
  const ReplyScripts plain = reply_scripts(5, 2, value);
  EXPECT_EQ(whole->first, plain.first);
  EXPECT_EQ(whole->pieces, plain.pieces);
  // Asked to stop at the first question: nothing to send.
  const std::function<bool()> at_once = [] { return true; };
  EXPECT_FALSE(reply_scripts(5, 2, value, at_once).has_value());
}

TEST(BridgeTransport, InitScriptIsEmbedded) {
  EXPECT_NE(BRIDGE_INIT_SCRIPT.find("window.__velqorReply"), std::string_view::npos);
  EXPECT_NE(BRIDGE_INIT_SCRIPT.find("window.ipc.postMessage"), std::string_view::npos);
}

}  // namespace
}  // namespace velqor::desktop
