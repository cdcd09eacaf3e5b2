#include "loader/zip_read.h"

#include <errno.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "loader/entry_name.h"

namespace velqor {
namespace {

// Raw compressed bytes taken from the archive per step while inflating.
constexpr std::size_t kReadChunk = std::size_t{64} * 1024;
// Output added per inflate step; bounded again by the entry's cap.
constexpr std::size_t kInflateChunk = std::size_t{256} * 1024;
// Scratch output of the decoder when an entry is only checked, not kept.
constexpr std::size_t kVerifyChunk = std::size_t{64} * 1024;
// Output reserved up front: at most this much of a declared size is trusted before data arrives.
// Once that much has arrived, the rest of the declared size (within the entry's cap) is reserved
// at once: a large part then never grows by copying what it holds, a copy of a hundred
// megabytes during which the reading could not stop.
constexpr std::uint64_t kMaxReserve = std::uint64_t{16} * 1024 * 1024;

// A DEFLATE stream that stops before its end block: a file cut short.
constexpr std::string_view kStreamEndsEarly = "文件已损坏或不完整（压缩数据提前结束）";

// Longest entry name the format can store (a 16-bit length).
constexpr std::size_t kMaxNameBytes = 0xFFFF;

// Size of each read-ahead block. The reader asks for headers a few bytes at a time, alternating
// between the central directory and the local headers, so two small blocks serve both.
constexpr std::size_t kBlockSize = std::size_t{8} * 1024;

// Positioned read of up to `size` bytes, retried when interrupted; false on an I/O error.
bool pread_fully(int fd, char* buf, std::size_t size, ZPOS64_T pos, std::size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t n = pread(fd, buf + got, size - got, static_cast<off_t>(pos + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The file under minizip: positioned reads on a descriptor we own, with two read-ahead blocks.
struct FdStream {
  struct Block {
    std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(kBlockSize);
    std::size_t length = 0;
    ZPOS64_T start = 0;
    std::uint64_t last_use = 0;
  };
  int fd = -1;
  ZPOS64_T pos = 0;
  ZPOS64_T size = 0;
  bool error = false;
  Block blocks[2];
  std::uint64_t clock = 0;
  int recent = 0;

  uLong read(char* out, uLong want) {
    if (want >= kBlockSize) {
      std::size_t got = 0;
      if (!pread_fully(fd, out, want, pos, got)) error = true;
      pos += got;
      return static_cast<uLong>(got);
    }
    // The common case: the whole request lies in the block used last.
    if (Block& b = blocks[recent]; pos >= b.start && pos + want <= b.start + b.length) {
      std::copy_n(b.data.get() + (pos - b.start), want, out);
      pos += want;
      return want;
    }
    uLong done = 0;
    while (done < want) {
      Block* hit = nullptr;
      for (Block& b : blocks) {
        if (pos >= b.start && pos < b.start + b.length) hit = &b;
      }
      if (hit == nullptr) {
        hit = blocks[0].last_use <= blocks[1].last_use ? &blocks[0] : &blocks[1];
        std::size_t got = 0;
        bool ok = pread_fully(fd, hit->data.get(), kBlockSize, pos, got);
        hit->length = got;
        hit->start = pos;
        if (!ok) error = true;
        if (got == 0) break;
      }
      hit->last_use = ++clock;
      recent = hit == &blocks[0] ? 0 : 1;
      std::size_t offset = static_cast<std::size_t>(pos - hit->start);
      std::size_t n = std::min<std::size_t>(want - done, hit->length - offset);
      std::copy_n(hit->data.get() + offset, n, out + done);
      done += static_cast<uLong>(n);
      pos += n;
    }
    return done;
  }
};

voidpf ZCALLBACK fd_open(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK fd_read(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<FdStream*>(stream)->read(static_cast<char*>(buf), size);
}

uLong ZCALLBACK fd_write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK fd_tell(voidpf, voidpf stream) { return static_cast<FdStream*>(stream)->pos; }

long ZCALLBACK fd_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<FdStream*>(stream);
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      s->pos = offset;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      s->pos += offset;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      s->pos = s->size + offset;
      break;
    default:
      return -1;
  }
  return 0;
}

int ZCALLBACK fd_close(voidpf, voidpf) { return 0; }  // the descriptor is closed with the archive

int ZCALLBACK fd_error(voidpf, voidpf stream) {
  return static_cast<FdStream*>(stream)->error ? 1 : 0;
}

// The reader's failures as the package's messages quote them: what a person can make of them
// first, the reader's view in brackets.
std::string describe_unz_error(int code) {
  switch (code) {
    case UNZ_END_OF_LIST_OF_FILE:
      return "文件已损坏（目录中找不到该条目）";
    case UNZ_ERRNO:
      return "读取文件时出错（磁盘或网络故障）";
    case UNZ_PARAMERROR:
      return "解压出错（参数无效）";
    case UNZ_BADZIPFILE:
      return "文件已损坏或不完整（条目头无效，或与目录记录不一致）";
    case UNZ_INTERNALERROR:
      return "解压出错（读取程序内部错误）";
    case UNZ_CRCERROR:
      return "文件已损坏（解压后的数据与校验值不符）";
    default:
      return "解压出错（错误代码 " + std::to_string(code) + "）";
  }
}

// Closes the entry that minizip has open on every way out of a read.
struct CurrentFileGuard {
  unzFile uf;
  ~CurrentFileGuard() { unzCloseCurrentFile(uf); }
};

}  // namespace

struct ZipArchive::Impl {
  FdStream stream;
  unzFile uf = nullptr;
  std::vector<unz64_file_pos> positions;  // central-directory position of each visited entry
  std::uint64_t current = UINT64_MAX;     // the entry minizip stands on
  std::vector<char> name_buffer = std::vector<char>(kMaxNameBytes);
  // DEFLATE entries read whole and found sound (CRC-32 matched): the length of the stream and
  // what it decompressed to. Copying such an entry as stored need not decompress it again.
  struct SoundStream {
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
  };
  std::unordered_map<std::uint64_t, SoundStream> sound_streams;

  ~Impl() {
    if (uf != nullptr) unzClose(uf);
    if (stream.fd >= 0) close(stream.fd);
  }
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipArchive::~ZipArchive() = default;

Result<std::unique_ptr<ZipArchive>> ZipArchive::open_fd(int fd) {
  auto impl = std::make_unique<Impl>();
  impl->stream.fd = fd;
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail("读不到文件大小");
  impl->stream.size = static_cast<ZPOS64_T>(st.st_size);

  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = fd_open;
  funcs.zread_file = fd_read;
  funcs.zwrite_file = fd_write;
  funcs.ztell64_file = fd_tell;
  funcs.zseek64_file = fd_seek;
  funcs.zclose_file = fd_close;
  funcs.zerror_file = fd_error;
  funcs.opaque = &impl->stream;
  impl->uf = unzOpen2_64("", &funcs);
  if (impl->uf == nullptr) return fail("找不到压缩包目录");
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(impl->uf, &info) != UNZ_OK) return fail("压缩包目录无法读取");
  std::unique_ptr<ZipArchive> archive(new ZipArchive(std::move(impl)));
  archive->entry_count_ = info.number_entry;
  return archive;
}

Status ZipArchive::go_to(std::uint64_t index) {
  Impl& z = *impl_;
  if (index >= entry_count_) return fail(describe_unz_error(UNZ_END_OF_LIST_OF_FILE));
  if (index == z.current) return {};
  if (index < z.positions.size()) {
    unz64_file_pos pos = z.positions[index];
    int rc = unzGoToFilePos64(z.uf, &pos);
    if (rc != UNZ_OK) {
      z.current = UINT64_MAX;
      return fail(describe_unz_error(rc));
    }
    z.current = index;
    return {};
  }
  // First visit: walk forward from the last entry already known.
  while (z.positions.size() <= index) {
    std::uint64_t next = z.positions.size();
    int rc;
    if (next == 0) {
      rc = unzGoToFirstFile(z.uf);
    } else {
      if (z.current != next - 1) {
        unz64_file_pos pos = z.positions[next - 1];
        rc = unzGoToFilePos64(z.uf, &pos);
        if (rc != UNZ_OK) {
          z.current = UINT64_MAX;
          return fail(describe_unz_error(rc));
        }
        z.current = next - 1;
      }
      rc = unzGoToNextFile(z.uf);
    }
    if (rc != UNZ_OK) {
      z.current = UINT64_MAX;
      return fail(describe_unz_error(rc));
    }
    unz64_file_pos pos{};
    rc = unzGetFilePos64(z.uf, &pos);
    if (rc != UNZ_OK) {
      z.current = UINT64_MAX;
      return fail(describe_unz_error(rc));
    }
    z.positions.push_back(pos);
    z.current = next;
  }
  return {};
}

Result<ZipEntryInfo> ZipArchive::entry_info(std::uint64_t index) {
  if (Status s = go_to(index); !s) return fail(s.error());
  unz_file_info64 info{};
  std::vector<char>& buffer = impl_->name_buffer;
  int rc = unzGetCurrentFileInfo64(impl_->uf, &info, buffer.data(),
                                   static_cast<uLong>(buffer.size()), nullptr, 0, nullptr, 0);
  if (rc != UNZ_OK) return fail(describe_unz_error(rc));
  std::string raw(buffer.data(), std::min<std::size_t>(info.size_filename, buffer.size()));
  ZipEntryInfo out;
  out.flags = static_cast<unsigned>(info.flag);
  out.method = static_cast<unsigned>(info.compression_method);
  out.crc32 = static_cast<std::uint32_t>(info.crc);
  out.compressed_size = info.compressed_size;
  out.uncompressed_size = info.uncompressed_size;
  out.external_attributes = static_cast<std::uint32_t>(info.external_fa);
  out.name = entry_name_text(raw, (out.flags & kZipFlagUtf8Name) != 0);
  out.raw_name = std::move(raw);
  return out;
}

Status ZipArchive::check_local_header(std::uint64_t index) {
  if (Status s = go_to(index); !s) return s;
  unz_file_info64 info{};
  int rc = unzGetCurrentFileInfo64(impl_->uf, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (rc != UNZ_OK) return fail(describe_unz_error(rc));
  // The reader refuses to open an entry whose method it cannot inflate, which would make one
  // such entry fail the whole package; its data is never decompressed (reading it fails), so it
  // is let through here.
  if (info.compression_method != kZipMethodStored &&
      info.compression_method != kZipMethodDeflated) {
    return {};
  }
  int method = 0;
  int level = 0;
  rc = unzOpenCurrentFile2(impl_->uf, &method, &level, 1);
  if (rc != UNZ_OK) return fail(describe_unz_error(rc));
  unzCloseCurrentFile(impl_->uf);
  return {};
}

namespace {

using ReadError = ZipArchive::ReadError;

Unexpected<ReadError> read_error(std::string description) {
  return unexpected(ReadError{std::move(description), false});
}
Unexpected<ReadError> too_large_error() { return unexpected(ReadError{"", true}); }
Unexpected<ReadError> stopped_error() {
  return unexpected(ReadError{std::string(kStoppedMessage), false, true});
}

// Whether the caller's poll, if any, says stop after `bytes` more of output.
bool stop_after(StopPoll* stop, std::size_t bytes) { return stop != nullptr && stop->tick(bytes); }

// The entry's stored bytes from minizip (opened raw, so still compressed), a chunk at a time.
class RawChunks {
 public:
  explicit RawChunks(unzFile uf) : uf_(uf), buffer_(kReadChunk) {}
  // The next chunk; empty at the end of the entry's data. A negative count is minizip's error.
  Result<std::span<const unsigned char>, ReadError> next() {
    int n = unzReadCurrentFile(uf_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
    if (n < 0) return read_error(describe_unz_error(n));
    return std::span<const unsigned char>(buffer_.data(), static_cast<std::size_t>(n));
  }

 private:
  unzFile uf_;
  std::vector<unsigned char> buffer_;
};

// One step of a raw DEFLATE decoder fed from the entry's stored bytes.
struct InflateStep {
  std::size_t produced = 0;
  bool finished = false;
  std::optional<std::string> error;  // the stream is corrupt or ends early
};

class EntryInflater {
 public:
  explicit EntryInflater(unzFile uf) : chunks_(uf) {}
  ~EntryInflater() {
    if (started_) inflateEnd(&zs_);
  }
  EntryInflater(const EntryInflater&) = delete;
  EntryInflater& operator=(const EntryInflater&) = delete;

  // Running out of memory says nothing about the entry: std::bad_alloc goes on to the caller, as
  // from the XML reader, so that the run ends telling the machine ran short of memory rather than
  // any part being passed over as unreadable or damaged.
  bool start() {
    const int rc = inflateInit2(&zs_, -MAX_WBITS);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    started_ = rc == Z_OK;
    return started_;
  }
  // Every compressed byte read from the entry is also appended here (for copying it as stored).
  void keep_input_in(std::string& kept) { kept_ = &kept; }

  // Decompresses into `out` (up to `room` bytes), reading more of the entry when the decoder
  // needs it. A read error of the archive is returned as the result's error.
  Result<InflateStep, ReadError> step(unsigned char* out, std::size_t room) {
    if (zs_.avail_in == 0 && !input_done_) {
      auto chunk = chunks_.next();
      if (!chunk) return unexpected(std::move(chunk).error());
      if (chunk->empty()) input_done_ = true;
      if (kept_ != nullptr)
        kept_->append(reinterpret_cast<const char*>(chunk->data()), chunk->size());
      zs_.next_in = const_cast<Bytef*>(chunk->data());
      zs_.avail_in = static_cast<uInt>(chunk->size());
    }
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(room);
    const int zrc = inflate(&zs_, Z_NO_FLUSH);
    if (zrc == Z_MEM_ERROR) throw std::bad_alloc();  // the window is allocated on first use
    InflateStep result;
    result.produced = room - zs_.avail_out;
    if (zrc == Z_STREAM_END) {
      result.finished = true;
    } else if (zrc == Z_BUF_ERROR) {
      // No progress was possible: fine while input remains, a truncated stream once it is gone.
      if (input_done_ && zs_.avail_in == 0) {
        result.error = std::string(kStreamEndsEarly);
      }
    } else if (zrc != Z_OK) {
      // zlib's own words are English and say no more than that the stream is bad.
      result.error = "文件已损坏（压缩数据无效）";
    }
    return result;
  }

  // Compressed bytes the decoder has used: the stream's length once it has finished.
  std::uint64_t consumed() const { return zs_.total_in; }

 private:
  RawChunks chunks_;
  z_stream zs_{};
  bool started_ = false;
  bool input_done_ = false;
  std::string* kept_ = nullptr;
};

// libdeflate's CRC-32 (the same sums as zlib's) folds with the processor's carry-less multiply
// where it has one: a several times shorter pass over every part read.
std::uint32_t crc32_of(std::uint32_t crc, const char* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

std::uint32_t crc32_initial() { return libdeflate_crc32(0, nullptr, 0); }

// A stored entry's bytes; more than `cap` is too large.
Result<void, ReadError> copy_stored(unzFile uf, std::uint64_t cap, std::string& out,
                                    StopPoll* stop) {
  RawChunks chunks(uf);
  for (;;) {
    auto chunk = chunks.next();
    if (!chunk) return unexpected(std::move(chunk).error());
    if (chunk->empty()) return {};
    std::uint64_t room = cap + 1 - out.size();
    out.append(reinterpret_cast<const char*>(chunk->data()),
               static_cast<std::size_t>(std::min<std::uint64_t>(room, chunk->size())));
    if (out.size() > cap) return too_large_error();
    if (stop_after(stop, chunk->size())) return stopped_error();
  }
}

// A DEFLATE entry's decompressed bytes, grown in place; more than `cap` is too large. The result
// is the length of the compressed stream.
Result<std::uint64_t, ReadError> inflate_into(unzFile uf, std::uint64_t cap, std::string& out,
                                              StopPoll* stop) {
  EntryInflater inflater(uf);
  if (!inflater.start()) return read_error("无法开始解压");
  for (;;) {
    std::uint64_t room = cap + 1 - out.size();
    std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(room, kInflateChunk));
    std::size_t before = out.size();
    if (before >= kMaxReserve && out.capacity() < before + step) {
      out.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(cap + 1, before + step)));
    }
    out.resize(before + step);
    auto done = inflater.step(reinterpret_cast<unsigned char*>(out.data() + before), step);
    if (!done) return unexpected(std::move(done).error());
    out.resize(before + done->produced);
    if (out.size() > cap) return too_large_error();
    if (done->error) return read_error(std::move(*done->error));
    if (stop_after(stop, done->produced)) return stopped_error();
    if (done->finished) return inflater.consumed();
  }
}

// The first `length` bytes of the entry's stored data (fewer if it holds fewer).
Result<void, ReadError> copy_stored_prefix(unzFile uf, std::uint64_t length, std::string& out) {
  RawChunks chunks(uf);
  while (out.size() < length) {
    auto chunk = chunks.next();
    if (!chunk) return unexpected(std::move(chunk).error());
    if (chunk->empty()) break;
    const std::uint64_t room = length - out.size();
    out.append(reinterpret_cast<const char*>(chunk->data()),
               static_cast<std::size_t>(std::min<std::uint64_t>(room, chunk->size())));
  }
  return {};
}

// Decompresses a DEFLATE entry to nowhere, keeping its compressed bytes up to the end of the
// stream: the count and CRC-32 of what it decompresses to; more than `cap` is too large.
struct CheckedStream {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};
Result<CheckedStream, ReadError> check_deflate_stream(unzFile uf, std::uint64_t cap,
                                                      std::string& kept) {
  EntryInflater inflater(uf);
  if (!inflater.start()) return read_error("无法开始解压");
  inflater.keep_input_in(kept);
  std::vector<unsigned char> scratch(kVerifyChunk);
  CheckedStream checked{0, crc32_initial()};
  for (;;) {
    auto done = inflater.step(scratch.data(), scratch.size());
    if (!done) return unexpected(std::move(done).error());
    checked.size += done->produced;
    if (checked.size > cap) return too_large_error();
    checked.crc =
        crc32_of(checked.crc, reinterpret_cast<const char*>(scratch.data()), done->produced);
    if (done->error) return read_error(std::move(*done->error));
    if (done->finished) break;
  }
  // Bytes after the end of the stream are nothing a reader would decompress.
  kept.resize(static_cast<std::size_t>(std::min<std::uint64_t>(inflater.consumed(), kept.size())));
  return checked;
}

}  // namespace

Result<ZipEntryInfo, ZipArchive::ReadError> ZipArchive::open_entry_data(std::uint64_t index) {
  Result<ZipEntryInfo> info = entry_info(index);
  if (!info) return read_error(info.error());
  if ((info->flags & kZipFlagEncrypted) != 0) return read_error("条目已加密，无法读取");
  if (info->method != kZipMethodStored && info->method != kZipMethodDeflated) {
    return read_error("条目使用了本程序不支持的压缩方式（编号 " + std::to_string(info->method) +
                      "）");
  }
  int method = 0;
  int level = 0;
  int rc = unzOpenCurrentFile2(impl_->uf, &method, &level, 1);
  if (rc != UNZ_OK) return read_error(describe_unz_error(rc));
  return std::move(*info);
}

Result<std::string, ZipArchive::ReadError> ZipArchive::read_entry(std::uint64_t index,
                                                                  std::uint64_t max_bytes,
                                                                  StopPoll* stop) {
  Result<ZipEntryInfo, ReadError> info = open_entry_data(index);
  if (!info) return unexpected(std::move(info).error());
  CurrentFileGuard guard{impl_->uf};

  // No valid entry yields more than it declares, so the declared size (within the limit) is the
  // cap; one byte past it is enough to know the entry lies.
  const std::uint64_t cap = std::min(info->uncompressed_size, max_bytes);
  std::string out;
  out.reserve(static_cast<std::size_t>(std::min(cap + 1, kMaxReserve)));
  std::uint64_t stream_length = 0;
  if (info->method == kZipMethodStored) {
    Result<void, ReadError> copied = copy_stored(impl_->uf, cap, out, stop);
    if (!copied) return unexpected(copied.error());
  } else {
    Result<std::uint64_t, ReadError> inflated = inflate_into(impl_->uf, cap, out, stop);
    if (!inflated) return unexpected(inflated.error());
    stream_length = *inflated;
  }
  if (crc32_of(crc32_initial(), out.data(), out.size()) != info->crc32) {
    return read_error(describe_unz_error(UNZ_CRCERROR));
  }
  if (info->method == kZipMethodDeflated) {
    impl_->sound_streams[index] = Impl::SoundStream{stream_length, out.size()};
  }
  return out;
}

Result<ZipRawEntry, ZipArchive::ReadError> ZipArchive::read_raw_entry(std::uint64_t index,
                                                                      std::uint64_t max_bytes) {
  Result<ZipEntryInfo, ReadError> info = open_entry_data(index);
  if (!info) return unexpected(std::move(info).error());
  CurrentFileGuard guard{impl_->uf};
  if (info->method != kZipMethodDeflated) return read_error("条目没有经过 DEFLATE 压缩");
  // The compressed bytes are held whole, so their declared size answers to the entry limit too;
  // minizip never reads past it.
  if (info->compressed_size > max_bytes) return too_large_error();

  const std::uint64_t cap = std::min(info->uncompressed_size, max_bytes);
  ZipRawEntry out;
  out.compressed.reserve(static_cast<std::size_t>(std::min(info->compressed_size, kMaxReserve)));
  if (auto sound = impl_->sound_streams.find(index); sound != impl_->sound_streams.end()) {
    // Already decompressed whole and checked: the same stream, taken as it is.
    if (sound->second.size > cap) return too_large_error();
    Result<void, ReadError> copied =
        copy_stored_prefix(impl_->uf, sound->second.compressed, out.compressed);
    if (!copied) return unexpected(copied.error());
    if (out.compressed.size() != sound->second.compressed) {
      return read_error(std::string(kStreamEndsEarly));
    }
    out.crc32 = info->crc32;
    out.uncompressed_size = sound->second.size;
    return out;
  }
  Result<CheckedStream, ReadError> checked = check_deflate_stream(impl_->uf, cap, out.compressed);
  if (!checked) return unexpected(std::move(checked).error());
  if (checked->crc != info->crc32) return read_error(describe_unz_error(UNZ_CRCERROR));
  out.crc32 = checked->crc;
  out.uncompressed_size = checked->size;
  return out;
}

}  // namespace velqor
