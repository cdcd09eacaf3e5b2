#include "report/zip_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include <libdeflate.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "report/output_file.h"

namespace velqor {
namespace {

// Host system of the "version made by" field: Unix, so that readers honour the mode bits.
constexpr unsigned kMadeByUnix = 3;
// ZIP format version written as "made by": 2.0, enough for DEFLATE without ZIP64.
constexpr unsigned kZipSpecVersion = 20;
// General-purpose flag bit 11: the name is UTF-8.
constexpr unsigned kFlagUtf8Name = 0x0800;
// Biggest slice handed to minizip or the deflater at once (their length parameters are unsigned
// ints).
constexpr std::size_t kWriteSlice = std::size_t{1} << 30;
// Compressed bytes a streamed entry gathers before they go to the file.
constexpr std::size_t kStreamOutBytes = std::size_t{64} << 10;
// The streaming deflater's memory level, one below zlib's default: its hash table then costs
// half as much to slide along the window, which at level 1 makes it a tenth faster on a findings
// sheet for compressed data under 0.1% larger.
constexpr int kStreamMemLevel = 7;
// A whole entry's output buffer is first made this fraction of its input, plus the slack, which
// covers a short entry's headers and tables.
constexpr std::size_t kExpectedRatio = 4;
constexpr std::size_t kOutputSlack = std::size_t{4} << 10;

// The stream minizip writes through: our own FILE*, with the last system error kept, so a
// failure can be reported with the system's words instead of a bare minizip code.
struct Stream {
  FILE* file = nullptr;
  int last_errno = 0;
};

voidpf stream_open(voidpf, const void* filename, int) {
  return const_cast<void*>(filename);  // the Stream itself, handed over by zipOpen2_64
}
uLong stream_read(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<Stream*>(stream);
  std::size_t got = std::fread(buf, 1, size, s->file);
  if (got != size && std::ferror(s->file)) s->last_errno = errno;
  return static_cast<uLong>(got);
}
uLong stream_write(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* s = static_cast<Stream*>(stream);
  std::size_t put = std::fwrite(buf, 1, size, s->file);
  if (put != size) s->last_errno = errno != 0 ? errno : EIO;
  return static_cast<uLong>(put);
}
ZPOS64_T stream_tell(voidpf, voidpf stream) {
  auto* s = static_cast<Stream*>(stream);
  off_t at = ftello(s->file);
  if (at < 0) {
    s->last_errno = errno;
    return static_cast<ZPOS64_T>(-1);
  }
  return static_cast<ZPOS64_T>(at);
}
long stream_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<Stream*>(stream);
  int whence = origin == ZLIB_FILEFUNC_SEEK_CUR   ? SEEK_CUR
               : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                  : SEEK_SET;
  if (fseeko(s->file, static_cast<off_t>(offset), whence) != 0) {
    s->last_errno = errno;
    return -1;
  }
  return 0;
}
int stream_close(voidpf, voidpf) {
  return 0;  // the FILE* is closed by the writer, which must still flush and sync it
}
int stream_error(voidpf, voidpf stream) {
  auto* s = static_cast<Stream*>(stream);
  return std::ferror(s->file) || s->last_errno != 0;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

// An entry's bytes. From the heap, which the program keeps (and backs with huge pages where it
// can): fresh pages cost more than the copying a growing buffer does, and by the time the large
// entries are written the run has freed more than they need. An announced size is taken at once.
class EntryBytes {
 public:
  void expect(std::size_t size) {
    if (bytes_.empty()) bytes_.reserve(size);
  }
  void append(std::string_view bytes) { bytes_.append(bytes); }
  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  void release() { std::string().swap(bytes_); }

 private:
  std::string bytes_;
};

// The deflater of streamed entries: zlib's, the one streaming deflater at hand, made at the first
// such entry and reset for the next. The CRC-32 is libdeflate's, which is several times faster than
// the one minizip would compute for an entry it compressed itself.
class StreamDeflater {
 public:
  StreamDeflater() = default;
  StreamDeflater(const StreamDeflater&) = delete;
  StreamDeflater& operator=(const StreamDeflater&) = delete;
  ~StreamDeflater() {
    if (ready_) deflateEnd(&stream_);
  }

  // Starts a raw DEFLATE stream at `level`; false when zlib has no memory for it.
  bool start(int level) {
    if (ready_ && level != level_) {
      deflateEnd(&stream_);
      ready_ = false;
    }
    if (ready_) {
      if (deflateReset(&stream_) != Z_OK) return false;
    } else {
      stream_ = z_stream{};
      if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, kStreamMemLevel,
                       Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
      }
      ready_ = true;
      level_ = level;
    }
    if (!out_) out_ = std::make_unique_for_overwrite<unsigned char[]>(kStreamOutBytes);
    crc_ = 0;
    size_ = 0;
    return true;
  }

  // Compresses `bytes` (all of them when `last`, which ends the stream), handing each filled
  // stretch of output to `put`; false when `put` fails or zlib reports an error.
  template <typename Put>
  bool compress(std::string_view bytes, bool last, Put put) {
    // Never handed a null pointer: libdeflate answers that with the initial value, not `crc_`.
    if (!bytes.empty()) crc_ = libdeflate_crc32(crc_, bytes.data(), bytes.size());
    size_ += bytes.size();
    do {
      const std::size_t slice = std::min(bytes.size(), kWriteSlice);
      stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
      stream_.avail_in = static_cast<uInt>(slice);
      bytes.remove_prefix(slice);
      const int flush = last && bytes.empty() ? Z_FINISH : Z_NO_FLUSH;
      int status = Z_OK;
      do {
        stream_.next_out = out_.get();
        stream_.avail_out = static_cast<uInt>(kStreamOutBytes);
        status = deflate(&stream_, flush);
        if (status == Z_STREAM_ERROR) return false;
        const std::size_t made = kStreamOutBytes - stream_.avail_out;
        if (made != 0 && !put(std::string_view(reinterpret_cast<char*>(out_.get()), made))) {
          return false;
        }
      } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    } while (!bytes.empty());
    return true;
  }

  std::uint32_t crc() const { return crc_; }
  std::uint64_t size() const { return size_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
  int level_ = 0;
  std::unique_ptr<unsigned char[]> out_;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
};

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

struct ZipWriter::Impl {
  PendingOutput file;
  Stream stream;
  zipFile zip = nullptr;
  bool entry_open = false;
  // The open entry is compressed by `deflater` as it is written.
  bool streamed = false;
  bool finished = false;
  std::set<std::string, std::less<>> names;
  // The open entry's bytes: it is compressed whole when it closes, in one call that is several
  // times faster than a streaming deflater at the same level.
  EntryBytes pending;
  int pending_level = 0;
  std::map<int, Compressor> compressors;  // by level, made at first use
  StreamDeflater deflater;

  // Closes the open entry with its size and CRC-32: a streamed one after the end of its stream, a
  // whole one after its bytes are compressed here.
  Status close_entry() {
    entry_open = false;
    if (streamed) {
      streamed = false;
      if (Status finished = write_streamed({}, true); !finished) return finished;
      if (int status = zipCloseFileInZipRaw64(zip, deflater.size(), deflater.crc());
          status != ZIP_OK) {
        return fail(describe(status));
      }
      return {};
    }
    Compressor& compressor = compressors[pending_level];
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(pending_level));
    if (!compressor) return fail("内存不足");
    const std::size_t length = pending.size();
    // The parts written whole are XML, which deflates to a fraction of its size: the output buffer
    // is sized for that first, so it fits in memory the run has freed instead of reaching fresh
    // pages, and only what does not fit is compressed again into a buffer of the worst-case size.
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), length);
    std::size_t room = std::min(bound, length / kExpectedRatio + kOutputSlack);
    auto out = std::make_unique_for_overwrite<char[]>(room);
    std::size_t size =
        libdeflate_deflate_compress(compressor.get(), pending.data(), length, out.get(), room);
    if (size == 0 && room < bound) {
      room = bound;
      out = std::make_unique_for_overwrite<char[]>(room);
      size = libdeflate_deflate_compress(compressor.get(), pending.data(), length, out.get(), room);
    }
    if (size == 0) return fail("压缩库内部错误");
    const std::uint32_t crc = libdeflate_crc32(0, pending.data(), length);
    pending.release();
    if (Status written = write_through({out.get(), size}); !written) return written;
    if (int status = zipCloseFileInZipRaw64(zip, length, crc); status != ZIP_OK) {
      return fail(describe(status));
    }
    return {};
  }

  // Hands bytes to minizip in slices its length parameter can carry.
  Status write_through(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t slice = std::min(bytes.size(), kWriteSlice);
      if (int status = zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(slice));
          status != ZIP_OK) {
        return fail(describe(status));
      }
      bytes.remove_prefix(slice);
    }
    return {};
  }

  // Compresses bytes of the streamed entry and hands what comes out to minizip.
  Status write_streamed(std::string_view bytes, bool last) {
    std::optional<Status> failed;
    const bool done = deflater.compress(bytes, last, [&](std::string_view compressed) {
      Status written = write_through(compressed);
      if (!written) failed = std::move(written);
      return !failed;
    });
    if (failed) return *failed;
    if (!done) return fail("压缩库内部错误");
    return {};
  }

  // A minizip status as text: the system error met on the way when there was one.
  std::string describe(int status) const {
    if (stream.last_errno != 0) return system_error_text(stream.last_errno);
    switch (status) {
      case ZIP_ERRNO:
        return errno != 0 ? system_error_text(errno) : "输入输出错误";
      case ZIP_PARAMERROR:
        return "参数错误";
      case ZIP_BADZIPFILE:
        return "压缩包结构错误";
      case ZIP_INTERNALERROR:
        return "压缩库内部错误";
      default:
        return "压缩库错误 " + std::to_string(status);
    }
  }
};

ZipWriter::ZipWriter(std::unique_ptr<Impl> impl, std::string destination)
    : impl_(std::move(impl)), destination_(std::move(destination)) {}

Result<std::unique_ptr<ZipWriter>> ZipWriter::create(const std::string& destination) {
  if (destination.find('\0') != std::string::npos) return fail("路径含空字符");
  Result<PendingOutput> created = PendingOutput::create(destination);
  if (!created) return fail(created.error());
  // The stream gets a descriptor of its own: closing it must leave the file open, for an unnamed
  // one is given its name through its descriptor.
  const int fd = fcntl(created->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(system_error_text(errno));
  FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    return fail(system_error_text(error));
  }
  auto impl = std::make_unique<Impl>();
  impl->file = std::move(*created);
  impl->stream.file = file;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = stream_open;
  functions.zread_file = stream_read;
  functions.zwrite_file = stream_write;
  functions.ztell64_file = stream_tell;
  functions.zseek64_file = stream_seek;
  functions.zclose_file = stream_close;
  functions.zerror_file = stream_error;
  impl->zip = zipOpen2_64(&impl->stream, APPEND_STATUS_CREATE, nullptr, &functions);
  if (impl->zip == nullptr) {
    std::string error = impl->describe(ZIP_ERRNO);
    std::fclose(file);
    impl->stream.file = nullptr;
    return fail(error);
  }
  return std::unique_ptr<ZipWriter>(new ZipWriter(std::move(impl), destination));
}

ZipWriter::~ZipWriter() {
  if (!impl_ || impl_->finished) return;
  if (impl_->zip != nullptr) {
    if (impl_->entry_open) zipCloseFileInZip(impl_->zip);
    zipClose(impl_->zip, nullptr);
  }
  if (impl_->stream.file != nullptr) std::fclose(impl_->stream.file);
  // The unfinished file goes with impl_->file.
}

Status ZipWriter::start_entry(std::string_view name, const ZipEntryOptions& options) {
  return open_entry(name, options, EntryMode::Whole);
}

Status ZipWriter::start_streamed_entry(std::string_view name, const ZipEntryOptions& options) {
  return open_entry(name, options, EntryMode::Streamed);
}

Status ZipWriter::open_entry(std::string_view name, const ZipEntryOptions& options,
                             EntryMode mode) {
  if (impl_->finished || impl_->zip == nullptr) return fail("压缩包已关闭");
  if (name.empty() || name.find('\0') != std::string_view::npos) return fail("条目名无效");
  if (impl_->names.find(name) != impl_->names.end()) return fail("压缩包内已有同名条目");
  if (impl_->entry_open) {
    if (Status closed = impl_->close_entry(); !closed) return closed;
  }
  zip_fileinfo info{};
  info.dosDate = (static_cast<uLong>(options.dos_date) << 16) | options.dos_time;
  info.external_fa = static_cast<uLong>(options.unix_mode) << 16;
  const std::string owned(name);
  const uLong flags = is_ascii(name) ? 0 : kFlagUtf8Name;
  // Opened raw whatever the mode: the writer compresses the data itself (close_entry and
  // write_streamed), and minizip only frames it. The level still sets the header's
  // compression-option flag bits.
  const bool streamed = mode == EntryMode::Streamed;
  if (streamed && !impl_->deflater.start(options.level)) return fail("内存不足");
  int status = zipOpenNewFileInZip4_64(impl_->zip, owned.c_str(), &info, nullptr, 0, nullptr, 0,
                                       nullptr, options.method, options.level, 1, -MAX_WBITS,
                                       DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                       (kMadeByUnix << 8) | kZipSpecVersion, flags, 0);
  if (status != ZIP_OK) return fail(impl_->describe(status));
  impl_->names.insert(owned);
  impl_->entry_open = mode != EntryMode::Raw;
  impl_->streamed = streamed;
  impl_->pending_level = options.level;
  return {};
}

void ZipWriter::expect_entry_size(std::uint64_t size) {
  if (impl_->entry_open && !impl_->streamed && size <= SIZE_MAX) {
    impl_->pending.expect(static_cast<std::size_t>(size));
  }
}

Status ZipWriter::write(std::string_view bytes) {
  if (!impl_->entry_open) return fail("没有打开的条目");
  if (impl_->streamed) return impl_->write_streamed(bytes, false);
  impl_->pending.append(bytes);
  return {};
}

Status ZipWriter::write_raw_entry(std::string_view name, const ZipEntryOptions& options,
                                  std::uint32_t crc32, std::uint64_t uncompressed_size,
                                  std::string_view compressed) {
  if (Status opened = open_entry(name, options, EntryMode::Raw); !opened) return opened;
  if (Status written = impl_->write_through(compressed); !written) return written;
  // Closed here with the sizes and CRC the stream stands for: minizip counts only the bytes it
  // was given, which for a raw entry are the compressed ones.
  if (int status = zipCloseFileInZipRaw64(impl_->zip, uncompressed_size, crc32); status != ZIP_OK) {
    return fail(impl_->describe(status));
  }
  return {};
}

Result<PendingOutput> ZipWriter::complete() {
  if (impl_->finished || impl_->zip == nullptr) return fail("压缩包已关闭");
  if (impl_->entry_open) {
    if (Status closed = impl_->close_entry(); !closed) return fail(closed.error());
  }
  int status = zipClose(impl_->zip, nullptr);
  impl_->zip = nullptr;
  if (status != ZIP_OK) return fail(impl_->describe(status));
  FILE* file = impl_->stream.file;
  impl_->stream.file = nullptr;
  if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
    int error = errno;
    std::fclose(file);
    return fail(system_error_text(error));
  }
  if (std::fclose(file) != 0) return fail(system_error_text(errno));
  impl_->finished = true;
  return std::move(impl_->file);
}

Status ZipWriter::finish() {
  Result<PendingOutput> completed = complete();
  if (!completed) return fail(completed.error());
  Result<std::filesystem::path> placed = place_output(std::move(*completed));
  if (!placed) return fail(placed.error());
  written_path_ = placed->native();
  return {};
}

}  // namespace velqor
