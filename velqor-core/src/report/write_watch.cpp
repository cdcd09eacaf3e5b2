/*
 * Places each stage inside nested shares of the whole writing: begin_part and begin_stage move
 * their start past the previous span, clamped so neither runs past its parent. ask re-arms the
 * next question one quantum ahead, then reports progress and queries the stop function.
 */
#include "report/write_watch.h"

#include <algorithm>

namespace velqor {

void WriteWatch::begin_part(double share) {
  part_start_ = std::min(1.0, part_start_ + part_share_);
  part_share_ = std::clamp(share, 0.0, 1.0 - part_start_);
  stage_start_ = part_start_;
  stage_share_ = 0;
  units_ = 0;
  done_ = 0;
}

bool WriteWatch::begin_stage(double share, std::uint64_t units) {
  stage_start_ = std::min(part_start_ + part_share_, stage_start_ + stage_share_);
  stage_share_ = std::clamp(share, 0.0, 1.0) * part_share_;
  stage_share_ = std::min(stage_share_, part_start_ + part_share_ - stage_start_);
  units_ = units;
  done_ = 0;
  quantum_ = std::max<std::uint64_t>(1, units / kQuestionsPerStage);
  return ask();
}

bool WriteWatch::ask() {
  next_question_ = done_ + quantum_;
  if (stopped_) return false;
  tell();
  if (stop_ && stop_()) stopped_ = true;
  return !stopped_;
}

void WriteWatch::tell() {
  if (steps_ == 0 || !report_) return;
  const double stage_part =
      units_ == 0 ? 0.0
                  : static_cast<double>(std::min(done_, units_)) / static_cast<double>(units_);
  const double reached = stage_start_ + stage_share_ * stage_part;
  const auto step =
      std::min(steps_, static_cast<std::size_t>(reached * static_cast<double>(steps_)));
  if (step <= told_) return;
  told_ = step;
  report_(told_, steps_);
}

}  // namespace velqor
