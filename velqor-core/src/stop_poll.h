// How long work asks its caller whether to stop: a question, and a count of work in front of it
// so that the question is asked once per grain of work and never while the work is small.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

namespace velqor {

// Whether the caller of a long piece of work wants it stopped; true stops it. Cheap: it may be
// asked a few thousand times a second.
using StopQuery = std::function<bool()>;

// What work that its poll stopped fails with. The caller that set the poll asks it and tells
// the stop in its own words; this text is never the last word.
inline constexpr std::string_view kStoppedMessage = "已停止";

// Counts the work done, in bytes of the text worked on (or the work of as many), and asks its
// query each time a grain of work is done: reading a large part asks a few hundred times, a
// document of a few pages never. Once the query has said stop, the answer stays. An empty poll
// never asks and never stops.
class StopPoll {
 public:
  StopPoll() = default;
  StopPoll(StopQuery query, std::size_t grain)
      : query_(std::move(query)), grain_(grain), left_(grain) {}

  // `bytes` more work done; true when the work is to stop.
  bool tick(std::size_t bytes) {
    if (bytes < left_) {
      left_ -= bytes;
      return stopped_;
    }
    left_ = grain_;
    if (!stopped_ && query_) stopped_ = query_();
    return stopped_;
  }

  // Whether the query has said stop.
  bool stopped() const { return stopped_; }

 private:
  StopQuery query_;
  std::size_t grain_ = std::numeric_limits<std::size_t>::max();
  std::size_t left_ = std::numeric_limits<std::size_t>::max();
  bool stopped_ = false;
};

}  // namespace velqor
