// Reading JSON on the window's UI thread and in the preset list: messages and preset files of
// few and of very many keys, whose cost must follow their length.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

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

// ---- Keys that collide in the standard library's string hash ----
//
// libstdc++ hashes a text of 16 bytes as two 8-byte blocks, each mixed in by an invertible step:
// for any first block there is one second block that brings the hash to a chosen value. The first
// block counts up through letters and digits; a key is kept when its second block is ASCII, so
// that JSON can spell it (control characters, quotes and backslashes escaped).

constexpr std::uint64_t kHashMul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
constexpr std::uint64_t kHashSeed = 0xc70f6907;
constexpr std::uint64_t kKeyBytes = 16;
constexpr std::uint64_t kCollidingState = 0x0123456789abcdef;  // the state after both blocks

constexpr std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }

constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;  // right in 3 bits; each step doubles them
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}
constexpr std::uint64_t kHashMulInverse = inverse(kHashMul);

// The block the hash mixes in for 8 bytes read as a little-endian number, and back.
constexpr std::uint64_t block_mix(std::uint64_t block) {
  return shift_mix(block * kHashMul) * kHashMul;
}
constexpr std::uint64_t block_unmix(std::uint64_t mixed) {
  return shift_mix(mixed * kHashMulInverse) * kHashMulInverse;
}

// `count` different keys of 16 bytes, all of one hash.
std::vector<std::string> colliding_keys(long count) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const std::uint64_t start = kHashSeed ^ (kKeyBytes * kHashMul);
  std::vector<std::string> keys;
  for (std::uint64_t n = 0; static_cast<long>(keys.size()) < count; ++n) {
    char key[kKeyBytes];
    for (std::size_t i = 0, rest = n; i < 8; ++i, rest /= 64) key[i] = kDigits[rest % 64];
    std::uint64_t first = 0;
    std::memcpy(&first, key, 8);
    const std::uint64_t state = (start ^ block_mix(first)) * kHashMul;
    const std::uint64_t second = block_unmix(state ^ (kCollidingState * kHashMulInverse));
    if ((second & 0x8080808080808080) != 0) continue;
    std::memcpy(key + 8, &second, 8);
    keys.emplace_back(key, kKeyBytes);
  }
  return keys;
}

// {"…":0,…} of the keys, JSON-escaped.
std::string object_of(const std::vector<std::string>& keys) {
  std::string text = "{";
  for (const std::string& key : keys) {
    if (text.size() > 1) text += ',';
    text += '"';
    for (const char c : key) {
      if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
        text += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
      } else {
        text += c;
      }
    }
    text += "\":0";
  }
  return text + "}";
}

// Keys made to collide in the standard library's string hash cost what any other keys cost.
void BM_JsonOfCollidingKeys(benchmark::State& state) {
  const std::vector<std::string> keys = colliding_keys(state.range(0));
  const std::hash<std::string_view> hash;
  for (const std::string& key : keys) {
    if (hash(key) != hash(keys.front())) {
      state.SkipWithError(
          "the standard library's string hash is not the one the keys are made for");
      return;
    }
  }
  const std::string text = object_of(keys);
  for (auto _ : state) benchmark::DoNotOptimize(read_json(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JsonOfCollidingKeys)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
