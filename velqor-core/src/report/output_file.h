// Putting a finished output file in place without ever replacing what stands at its name.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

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
// (place_output_pair, move_to_free_name). A claim opens with a header line of this program's and
// records in a strict form what its run leaves under it. A run that ends without giving its
// claims back (killed by a signal) loses their locks, and the next run to look removes them, with
// what the run left under them (the hidden file it was writing, when the claim records one; a
// file of the pair the claim records, when the very file recorded still stands under one of the
// two names of the claim's number), and takes the number. A file at a claim's name that this
// program did not recognisably write (another user's, a link, one without the header or in
// another form) is someone else's: it is never changed or removed, and its number is passed
// over, as is a number with a file at a claim's ".part" name. On destruction the claims of names
// no finished file filled are given back.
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
// the caller to remove, and a reserved `wanted` still claimed, to be filled another way.
Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& temp,
                                                const std::filesystem::path& wanted);

// A claim this process holds on an output name: the hidden file ".{name}.claim" beside the name,
// created exclusively and kept locked (flock) while the claim lives.
struct OutputClaim {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path path;
  bool part = false;  // the claim records that its ".part" name holds an output being written
};

// A new output file while it is written: nowhere under a name of the folder it is for until it
// is put in place (place_output, place_output_pair). Where the file system allows it the file has
// no name at all (O_TMPFILE), so a run that is killed leaves nothing; elsewhere it is the hidden
// ".{name}.claim.part" that belongs to the claim on its name, and the run that reclaims an ended
// run's claim removes it. Dropped unplaced, the file goes.
class PendingOutput {
 public:
  // A new, empty file for `wanted`, in its folder. Without unnamed files the claim on `wanted`
  // is this process's reservation (reserve_output_names) or is taken here for the file's life
  // (or on the first name after it that no live run claims). The error is the system's error
  // text.
  static Result<PendingOutput> create(const std::filesystem::path& wanted);

  PendingOutput() = default;
  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&& other) noexcept;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput();

  // Open for reading and writing; the writer flushes and syncs what it wrote before the file is
  // put in place.
  int fd() const { return fd_; }
  const std::filesystem::path& wanted() const { return wanted_; }

 private:
  friend class PendingPlacement;
  void discard();
  int fd_ = -1;
  std::filesystem::path wanted_;
  std::filesystem::path named_;  // the hidden name, where the file system has no unnamed files
  OutputClaim own_claim_;        // the claim `named_` belongs to, when taken for this file
};

// Puts the finished file at `wanted` as move_to_free_name does: at the name this process
// reserved, else at the first free name of the numbering. Result: the path written, or the
// system's error text.
Result<std::filesystem::path> place_output(PendingOutput file);

// Why a pair of outputs is not in place: which of the two (0 or 1) could not be put there, and the
// system's error text.
struct PlacementFailure {
  std::size_t file = 0;
  std::string text;
};

// Puts the two finished outputs of one run at their reserved names (reserve_output_names), one
// right after the other: both or neither. When the second cannot be put in place the first is
// taken away again. Until both stand there the first name's claim records them (name, device,
// inode, size and modification time of each), so a run killed in between leaves a file the run
// that reclaims that claim removes; a file someone else put at one of the names is never removed. A
// name taken meanwhile by a file made without a claim sends that output on to the next free number,
// as move_to_free_name does. The claims of both names are given back once both files are in place.
// Result: the two paths written.
Result<std::pair<std::filesystem::path, std::filesystem::path>, PlacementFailure> place_output_pair(
    PendingOutput first, PendingOutput second);

// Copies the file `source` to a new file for `wanted` (PendingOutput), then gives it `wanted` as
// move_to_free_name does. The source must be a regular file (a special one is refused before it
// is opened). Nothing is ever replaced. The error is the system's error text, or says what kind
// of special file `source` is.
Result<std::filesystem::path> copy_file_to_free_name(const std::filesystem::path& source,
                                                     const std::filesystem::path& wanted);

// A copy of the file `source` at `wanted`, where nothing is ever replaced: when a regular file
// of the same bytes stands there already it is the copy and nothing is written; when anything
// else stands there (a file, a folder, a link), the next name of the numbering of output names is
// tried the same way. The source must be a regular file, refused as copy_file_to_free_name does.
// Result: the path of the copy.
Result<std::filesystem::path> copy_file_unless_present(const std::filesystem::path& source,
                                                       const std::filesystem::path& wanted);

}  // namespace velqor
