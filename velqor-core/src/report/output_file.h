// Putting a finished output file in place without ever replacing what stands at its name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"
#include "system/system_error.h"  // IWYU pragma: export

namespace velqor {

// How far the numbering of output names goes: far beyond any folder a person keeps, small enough
// that a folder filled on purpose cannot keep a run busy for long.
inline constexpr unsigned long kMaxOutputNumber = 100'000;

// Name `number` of the numbering of output names from `wanted`: `wanted` itself for 1, else the
// same folder and extension with " (number)" after the stem, the stem taken as it is:
// "甲-带批注.docx" gives "甲-带批注 (2).docx", "报告 (2).xlsx" gives "报告 (2) (2).xlsx".
std::filesystem::path numbered_output_name(const std::filesystem::path& wanted,
                                           unsigned long number);

// True when something (a file, a folder, a dangling link) already stands at the path. A path that
// cannot be tested (a name too long, a folder that cannot be read) is not "taken": writing there
// reports the real error.
bool path_taken(const std::filesystem::path& path);

// `wanted`, or the first name after it in the numbering of output names that is not taken; past
// kMaxOutputNumber the last name is handed out as it is. Only a first guess, made by looking: the
// writers take a name atomically when they move the finished file into place
// (move_to_free_name) and go on counting when it was taken meanwhile.
std::filesystem::path first_free_path(const std::filesystem::path& wanted);

// True when both paths exist and name the same file (device and inode), however spelled: another
// link to it, "." or ".." on the way.
bool same_existing_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The names of the two output files of one run, taken together under one number: each name is
// claimed by a hidden file beside it (".{name}.claim", created exclusively and kept locked while
// the reservation lives), so no other run (in this process or another) takes either name, while
// nothing stands under the names themselves until the finished files are moved there
// (move_to_free_name). A run that ends without giving its claims back (killed by a signal) loses
// their locks, and the next run to look removes them and takes the number. On destruction the
// claims of names no finished file filled are given back.
class OutputNamesReservation {
 public:
  OutputNamesReservation() = default;
  OutputNamesReservation(OutputNamesReservation&& other) noexcept;
  OutputNamesReservation& operator=(OutputNamesReservation&& other) noexcept;
  OutputNamesReservation(const OutputNamesReservation&) = delete;
  OutputNamesReservation& operator=(const OutputNamesReservation&) = delete;
  ~OutputNamesReservation();

  const std::filesystem::path& first() const { return first_; }
  const std::filesystem::path& second() const { return second_; }
  // The number both names carry (numbered_output_name): 1 for the wanted names themselves.
  unsigned long number() const { return number_; }

 private:
  friend Result<OutputNamesReservation> reserve_output_names(const std::filesystem::path&,
                                                             const std::filesystem::path&);
  void release();
  std::filesystem::path first_;
  std::filesystem::path second_;
  unsigned long number_ = 0;
};

// Reserves the first number n (from 1) at which name n of both `first_wanted` and
// `second_wanted` is free: no file (or folder, or link) stands there and no live run claims it.
// When the second is not free, the first is given back and the next number tried. So one run's
// two files always carry one number, and concurrent runs never share one. Error: "写出 {name}
// 失败：{why}" for a name that cannot be claimed for another reason than being taken (or when all
// kMaxOutputNumber numbers are), or when both wanted names are one.
Result<OutputNamesReservation> reserve_output_names(const std::filesystem::path& first_wanted,
                                                    const std::filesystem::path& second_wanted);

// Moves the finished file `temp` to `wanted`. When `wanted` is a name this process reserved
// (reserve_output_names) and still claims, the file takes it. Otherwise, when something (a file,
// a folder, a link) already stands at `wanted` or another run claims it, it goes to the first free
// name after it in the numbering of output names. The move itself tests the name, atomically, so
// two runs writing into one folder at once each keep their own file and neither ever replaces
// the other's, whatever they saw when they chose the name. Result: the path written; or the
// system's error text (a name that is too long is that, not a taken name), with `temp` left for
// the caller to remove.
Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& temp,
                                                const std::filesystem::path& wanted);

// Copies the file `source` to a new file beside `wanted`, then gives it `wanted` as
// move_to_free_name does. The source must be a regular file (a special one is refused before it
// is opened). Nothing is ever replaced. The error is the system's error text, or says what kind
// of special file `source` is.
Result<std::filesystem::path> copy_file_to_free_name(const std::filesystem::path& source,
                                                     const std::filesystem::path& wanted);

// A new, empty file with a short random name beside `target`, created exclusively and never
// through a link: the place to write an output before moving it into place. The error is the
// system's error text.
Result<std::filesystem::path> create_temp_sibling(const std::filesystem::path& target,
                                                  std::string_view kind);

// Copies the file `source` to `target` through a temporary sibling, then renames it onto
// `target`, replacing a file (or a link, never its target) there: a reader of `target` sees the
// old file or the whole new one, never a half-written one. The source must be a regular file: a
// named pipe, socket or device is refused before it is opened. The error is the system's error
// text, or says what kind of special file `source` is.
Status copy_file_replacing(const std::filesystem::path& source,
                           const std::filesystem::path& target);

}  // namespace velqor
