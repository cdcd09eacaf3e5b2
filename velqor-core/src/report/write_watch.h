// Watching the writing of a run's outputs: the writers count their work as they go, and between
// pieces of it the watch asks whether to stop and tells how far the writing has got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace velqor {

// The error text of a writer stopped by its watch; the run reports its cancellation instead.
inline constexpr char kWritingStopped[] = "已取消";

// Bytes a writer hands to a streamed (compressed as written) entry between two counts of the
// watch: about a hundredth of a second of compressing.
inline constexpr std::size_t kWatchedSliceBytes = std::size_t{1} << 20;

// The writing is planned as parts (the commented copy, the workbook), each a fixed share of the
// whole, and each part as stages run one after the other, each a fixed share of the part. A stage
// counts its own units of work (comments made, bytes packed, rows written). Counting is a few
// instructions: the stop question and the step report are made only when another
// kQuestionsPerStage-th of the stage is done, so a writer may count every row or finding.
class WriteWatch {
 public:
  using StopQuery = std::function<bool()>;
  // Told the steps done so far of `total`, each step once and in order.
  using StepReport = std::function<void(std::size_t done, std::size_t total)>;

  // Times a stage is asked whether to stop, at least: a stage of the million-finding writing
  // takes seconds, so its questions come every few milliseconds.
  static constexpr std::uint64_t kQuestionsPerStage = 1024;

  // Never stops and tells nobody.
  WriteWatch() = default;
  // `steps` is how many steps the whole writing is told in: 0 tells nothing (the stop question is
  // still asked).
  WriteWatch(StopQuery stop, StepReport report, std::size_t steps)
      : stop_(std::move(stop)), report_(std::move(report)), steps_(steps) {}

  // Starts the next part, taking `share` of the whole writing (the shares of all parts add up to
  // at most 1). The part before ends where it stands.
  void begin_part(double share);
  // Starts the next stage of the part, taking `share` of the part (the shares of its stages add up
  // to at most 1) and `units` of work. The stage before ends where it stands. Asks whether to stop.
  bool begin_stage(double share, std::uint64_t units);

  // Counts `units` more done in the current stage; false once the writing is to stop.
  bool advance(std::uint64_t units) {
    done_ += units;
    if (done_ < next_question_) return !stopped_;
    return ask();
  }

  // Asks whether to stop now, whatever has been counted; false once the writing is to stop.
  bool ask();

  bool stopped() const { return stopped_; }

 private:
  void tell();

  StopQuery stop_;
  StepReport report_;
  std::size_t steps_ = 0;
  std::size_t told_ = 0;  // steps told so far
  bool stopped_ = false;
  // Shares of the whole writing: done before the current part, taken by it, done before the
  // current stage, taken by it.
  double part_start_ = 0;
  double part_share_ = 0;
  double stage_start_ = 0;
  double stage_share_ = 0;
  std::uint64_t units_ = 0;  // of the current stage
  std::uint64_t done_ = 0;
  std::uint64_t quantum_ = 1;  // units between two questions
  std::uint64_t next_question_ = 0;
};

}  // namespace velqor
