// ZIP archive writer for the commented copy and the workbook: one entry at a time, fixed entry
// options, each entry's data compressed whole when it closes, or as it is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "report/output_file.h"
#include "result.h"

namespace velqor {

// The options every entry of a written package gets, whatever the source entry had.
struct ZipEntryOptions {
  int method = 8;                     // DEFLATE
  int level = 6;                      // DEFLATE compression level, as zlib numbers them
  std::uint16_t dos_date = 0x0021;    // 1980-01-01
  std::uint16_t dos_time = 0x0000;    // 00:00:00
  std::uint32_t unix_mode = 0100644;  // regular file, rw-r--r--
};

// The options of PACKAGE_ENTRY_OPTIONS: DEFLATE level 6, 1980-01-01 00:00:00, 0o100644, no
// encryption, no ZIP64 or other extra fields, no data alignment.
inline constexpr ZipEntryOptions PACKAGE_ENTRY_OPTIONS{};

// Writes an archive to a file it creates. The file has no name of its own while it is written
// (PendingOutput) and is put in place only by finish(), so a failed, abandoned or killed write
// never leaves a truncated archive under the destination's name, nor anything else. Nothing is
// ever replaced: when the destination's name is taken by then (another run writing into the same
// folder), the archive takes the next free numbered name (place_output) and written_path() says
// which. complete() instead hands the finished file over unplaced, for a caller that puts it in
// place together with another. Errors are the writer's own texts (Chinese, naming the system's
// error where there is one); callers wrap them in their messages.
class ZipWriter {
 public:
  // Creates the file that becomes `destination`. The error is the system's error text.
  static Result<std::unique_ptr<ZipWriter>> create(const std::string& destination);
  ~ZipWriter();  // unfinished: the file goes
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Starts an entry (closing the previous one). `name` is UTF-8 text; a name that is not plain
  // ASCII is flagged as UTF-8. Fails for a name already started in this archive.
  Status start_entry(std::string_view name, const ZipEntryOptions& options = PACKAGE_ENTRY_OPTIONS);
  // Starts an entry as start_entry does, whose bytes are compressed as they are written rather
  // than kept until it closes: a streaming deflater is slower per byte than the whole-entry one,
  // but a large entry made piece by piece (a sheet of many rows) is then never held whole.
  Status start_streamed_entry(std::string_view name,
                              const ZipEntryOptions& options = PACKAGE_ENTRY_OPTIONS);
  // Announces how many bytes the current entry will get, before its first write: they are then
  // kept in one block of that size. A streamed entry keeps none, and ignores it.
  void expect_entry_size(std::uint64_t size);
  // Appends bytes to the current entry (kept until it closes, or compressed at once when it is
  // streamed).
  Status write(std::string_view bytes);
  // Writes a whole entry (closing the previous one) from data that is already a raw DEFLATE
  // stream, as an archive's own entry holds it: the bytes go out unchanged, and `crc32` and
  // `uncompressed_size` (which the caller has checked against them) go into the headers. The
  // name and `options` are taken as by start_entry; `options.level` only sets the header's
  // compression-option flag bits.
  Status write_raw_entry(std::string_view name, const ZipEntryOptions& options, std::uint32_t crc32,
                         std::uint64_t uncompressed_size, std::string_view compressed);
  // Closes the last entry, writes the central directory, flushes the file to disk and moves it
  // to the destination, or to the next free numbered name after it.
  Status finish();
  // The same, except that the finished file is handed over, not yet in place. The writer is done
  // with either way.
  Result<PendingOutput> complete();

  // After a successful finish(): where the archive now lies.
  const std::string& written_path() const { return written_path_; }

 private:
  struct Impl;
  ZipWriter(std::unique_ptr<Impl> impl, std::string destination);
  enum class EntryMode : std::uint8_t { Whole, Streamed, Raw };
  // Starts an entry whose data is compressed whole at its close, compressed as it is written, or
  // taken as compressed.
  Status open_entry(std::string_view name, const ZipEntryOptions& options, EntryMode mode);
  std::unique_ptr<Impl> impl_;
  std::string destination_;
  std::string written_path_;
};

}  // namespace velqor
