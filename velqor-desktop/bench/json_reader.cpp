// Reading JSON on the window's UI thread and in the preset list: messages and preset files of
// few and of very many keys, whose cost must follow their length.
#include <benchmark/benchmark.h>

#include <string>

#include "app/json_reader.h"
#include "bridge/request.h"

namespace {

using velqor::desktop::read_json;
using velqor::desktop::read_posted_message;

// {"id":1,"command":"app_info","payload":{"k0":0,…}} with `keys` keys, every `repeat`-th one a
// repeat of an earlier key (0: none).
std::string message_of_keys(long keys, long repeat) {
  std::string text = R"({"id":1,"command":"app_info","payload":{)";
  for (long i = 0; i < keys; ++i) {
    if (i > 0) text += ',';
    const long key = repeat > 0 && i % repeat == repeat - 1 ? i / 2 : i;
    text += "\"k" + std::to_string(key) + "\":0";
  }
  text += "}}";
  return text;
}

// A check of every rule item, as the page sends it: objects of a few members, nested.
std::string check_message() {
  std::string items;
  for (int i = 0; i < 200; ++i) {
    if (i > 0) items += ',';
    items += "\"group" + std::to_string(i % 9) + ".item" + std::to_string(i) +
             R"(":{"enabled":true,"params":{"min":1,"max":2.5,"words":["甲","乙"]}})";
  }
  return R"({"id":7,"command":"check","payload":{"path":"/home/用户/投标/技术标.docx",)"
         R"("rules":{"mode":"明标","items":{)" +
         items + R"(}},"blacklist":["某某建设集团","某某建工"]}})";
}

void BM_PostedCheckMessage(benchmark::State& state) {
  const std::string text = check_message();
  for (auto _ : state) benchmark::DoNotOptimize(read_posted_message(text));
  state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_PostedCheckMessage);

// Time per key stays flat from 10,000 to 1,000,000 keys.
void BM_PostedMessageOfManyKeys(benchmark::State& state) {
  const std::string text = message_of_keys(state.range(0), 0);
  for (auto _ : state) benchmark::DoNotOptimize(read_posted_message(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PostedMessageOfManyKeys)->Arg(10000)->Arg(100000)->Arg(1000000);

// Every tenth key repeats an earlier one: the repeats are merged in the same time per key.
void BM_JsonOfManyRepeatedKeys(benchmark::State& state) {
  const std::string text = message_of_keys(state.range(0), 10);
  for (auto _ : state) benchmark::DoNotOptimize(read_json(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JsonOfManyRepeatedKeys)->Arg(10000)->Arg(1000000);

}  // namespace
