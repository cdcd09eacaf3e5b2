// Read-only access to a ZIP archive over an open file: central-directory records and entry data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "result.h"
#include "stop_poll.h"

namespace velqor {

// General-purpose flag bit 0: the entry's data is encrypted.
inline constexpr unsigned kZipFlagEncrypted = 0x0001;
// Compression methods this reader can inflate.
inline constexpr unsigned kZipMethodStored = 0;
inline constexpr unsigned kZipMethodDeflated = 8;

// What the central directory says about one entry; sizes are the archive's own claims.
struct ZipEntryInfo {
  std::string raw_name;  // name bytes exactly as stored
  std::string name;      // raw_name as UTF-8 text (see entry_name.h)
  unsigned flags = 0;
  unsigned method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint32_t external_attributes = 0;
};

// A DEFLATE entry's data as stored, with the count and CRC-32 of what it decompresses to.
struct ZipRawEntry {
  std::string compressed;  // the raw DEFLATE stream, up to its end
  std::uint32_t crc32 = 0;
  std::uint64_t uncompressed_size = 0;
};

// One open archive. Entries are addressed by their index in central-directory order; the archive
// remembers where each visited entry's record sits, so going back to an entry is a seek.
class ZipArchive {
 public:
  // Takes ownership of `fd` (closed on failure too). The error is the reader's own description.
  static Result<std::unique_ptr<ZipArchive>> open_fd(int fd);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The entry count the end-of-central-directory record declares.
  std::uint64_t entry_count() const { return entry_count_; }

  // The central-directory record of entry `index`. Entries must first be visited in order
  // (index 0, 1, ...), as the safety scan does; afterwards any visited index may be asked again.
  Result<ZipEntryInfo> entry_info(std::uint64_t index);

  // Opens entry `index` without decompressing it, which reads and checks its local header, and
  // closes it again.
  Status check_local_header(std::uint64_t index);

  // The entry's decompressed data. Fails on encryption, unknown methods, corrupt streams and CRC
  // mismatches; fails with `too_large` set when the data would exceed `max_bytes`. Never holds
  // more than `max_bytes` + 1 bytes of output. `stop`, when given, is told each step of the
  // output; when it says stop the read ends with `stopped` set.
  struct ReadError {
    std::string description;
    bool too_large = false;
    bool stopped = false;
  };
  Result<std::string, ReadError> read_entry(std::uint64_t index, std::uint64_t max_bytes,
                                            StopPoll* stop = nullptr);

  // A DEFLATE entry's compressed bytes as stored, for copying it without compressing it again.
  // They are checked as read_entry checks them: decompressed (to nowhere), with the same failures
  // and the same `max_bytes` cap, which also bounds the compressed bytes held. A stored entry is
  // refused. An entry that read_entry has already read whole and found sound is not
  // decompressed again: its stream is taken up to the end read_entry found.
  Result<ZipRawEntry, ReadError> read_raw_entry(std::uint64_t index, std::uint64_t max_bytes);

 private:
  struct Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  Status go_to(std::uint64_t index);
  // Checks that the entry's data can be read (not encrypted, a known method) and opens it raw.
  Result<ZipEntryInfo, ReadError> open_entry_data(std::uint64_t index);
  std::unique_ptr<Impl> impl_;
  std::uint64_t entry_count_ = 0;
};

}  // namespace velqor
