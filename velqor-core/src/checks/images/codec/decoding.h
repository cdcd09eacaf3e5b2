// What every picture decoder shares with its caller: why a decode failed, where the decoded rows
// go (band by band, top to bottom, so that no decoder holds a whole picture it need not hold), and
// the questions a decoder asks while it works (may a picture this large be decoded at all; stop
// now?).
#pragma once

#include <cstdint>
#include <span>

#include "checks/images/codec/limits.h"
#include "checks/images/codec/rgb_image.h"

namespace velqor::codec {

// Why a decoder gave no picture. Callers decide what a failure means to them; the decoders only
// say which one it was.
enum class DecodeFailure : std::uint8_t {
  malformed,         // the bytes break the format, end early, or the format library refused them
  unsupported,       // a well-formed picture of a kind not decoded here (CMYK TIFF, lossless JPEG)
  over_pixel_limit,  // more pixels than PIXEL_LIMIT: refused before anything was decoded
  over_decoder_limit,  // one of the decoder's own named limits would be passed (a working buffer's
                       // size, the scans of a JPEG)
  over_held_limit,     // a picture that must be held whole (progressive JPEG, interlaced PNG)
                       // would pass kMaxHeldPictureBytes: refused before it was allocated
  declined,            // the caller's guard refused the picture's size (the run's pixel budget)
  cancelled,           // the caller's guard asked to stop between two bands of rows
};

// Receives a decoded picture as bands of whole rows, top to bottom: `start` once, then `rows`
// until every row has been given. A decoder that fails stops calling; what the sink gathered up
// to then is not a picture. A decoder may call `start` again to begin the same picture anew.
class RgbRowSink {
 public:
  virtual ~RgbRowSink() = default;
  // The picture's size, before the first row.
  virtual void start(std::uint32_t width, std::uint32_t height) = 0;
  // `count` rows of width × 3 bytes each (RGB), following the rows given before.
  virtual void rows(std::span<const std::uint8_t> pixels, std::uint32_t count) = 0;
  // True once the sink's answer can no longer change: the decoder may stop producing pixels (it
  // still reads the rest of the data, whose failure still fails the decode).
  virtual bool satisfied() const { return false; }
  // The picture's size when it has more pixels than PIXEL_LIMIT and the decoder refuses it
  // (over_pixel_limit) before giving any row; called in place of `start`.
  virtual void too_large(std::uint32_t /*width*/, std::uint32_t /*height*/) {}
};

// What a decoder asks of its caller while it works.
class DecodeGuard {
 public:
  virtual ~DecodeGuard() = default;
  // Before any pixel is decoded: whether `work` pixels (the picture's, each side counted as at
  // least kMinWorkSide; several times over for an interlaced PNG) may be decoded. Asked again,
  // before the work, for each further scan of a progressive JPEG. False fails the decode with
  // `declined`.
  virtual bool admit(std::uint64_t work) = 0;
  // Between bands of rows (and while a large store is allocated): true fails the decode with
  // `cancelled`.
  virtual bool stop() = 0;
};

// A side shorter than this costs the reduction of the colour test about as much as one this
// long: the reduction makes 64 samples of every row it reads, and each of its 64 rows sums a
// window of rows. Measured (bench_pictures, BM_PictureBudgetRate: processor time per unit
// charged, in a run where a budget's worth of 4000 × 3000 photographs takes 17 s): pictures 1 to
// 1,024 pixels wide and 65,535 tall, or 65,535 wide and 1 to 512 tall, take 3 to 18 s a budget in
// every format; JPEGs just under or over 64 wide, whose rows are decoded to a whole block, 20 to
// 23 s.
inline constexpr std::uint32_t kMinWorkSide = 64;

// The pixels a decode of width × height is charged for.
constexpr std::uint64_t decode_work(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t w = width < kMinWorkSide ? kMinWorkSide : width;
  const std::uint64_t h = height < kMinWorkSide ? kMinWorkSide : height;
  return w * h;
}

// The work of a further pass over `part` of `whole` blocks of a picture charged decode_work
// `work`: its share of the picture, divided by kExtraPassWorkDivisor, at least 1.
constexpr std::uint64_t extra_pass_work(std::uint64_t work, std::uint64_t part,
                                        std::uint64_t whole) {
  if (whole == 0) return 1;
  // work < 2^34 (the pixel limit, sides counted as at least kMinWorkSide) and part ≤ whole < 2^28:
  // the product fits.
  const std::uint64_t share = work * part / whole / kExtraPassWorkDivisor;
  return share == 0 ? 1 : share;
}

// A guard that admits every picture and never stops.
class UnguardedDecode final : public DecodeGuard {
 public:
  bool admit(std::uint64_t) override { return true; }
  bool stop() override { return false; }
};

// A sink that keeps nothing, for decodes asked only whether the data decodes.
class DiscardRows final : public RgbRowSink {
 public:
  void start(std::uint32_t, std::uint32_t) override {}
  void rows(std::span<const std::uint8_t>, std::uint32_t) override {}
  bool satisfied() const override { return true; }
};

// A sink that gathers the whole picture (for tests and tools; the checks never hold one).
class RgbImageCollector final : public RgbRowSink {
 public:
  void start(std::uint32_t width, std::uint32_t height) override {
    image_.width = width;
    image_.height = height;
    image_.pixels.clear();
  }
  void rows(std::span<const std::uint8_t> pixels, std::uint32_t) override {
    image_.pixels.insert(image_.pixels.end(), pixels.begin(), pixels.end());
  }
  DecodedRgbImage take() { return std::move(image_); }

 private:
  DecodedRgbImage image_;
};

// Asks a guard whether to stop once about every kPixelsBetweenStopChecks decoded pixels, however
// the decoder cuts its work into rows and bands.
class StopPoll {
 public:
  explicit StopPoll(DecodeGuard& guard) : guard_(guard) {}
  // After `pixels` more pixels of work; true when the decode must stop.
  bool after(std::uint64_t pixels) {
    since_ += pixels;
    if (since_ < kPixelsBetweenStopChecks) return false;
    since_ = 0;
    return guard_.stop();
  }
  // Whether the decode must stop, asked now (between steps of work not counted in pixels).
  bool now() {
    since_ = 0;
    return guard_.stop();
  }

 private:
  // At most 10 to 15 ms of decoding (10 to 13 ns a pixel at worst, measured): a cancel is seen
  // long before anyone notices the wait.
  static constexpr std::uint64_t kPixelsBetweenStopChecks = 1 << 20;
  DecodeGuard& guard_;
  std::uint64_t since_ = 0;
};

// Watches the reading of a picture's metadata. The one read that multiplies the picture's bytes,
// inflating a PNG's compressed text (a few KB of a chunk inflate to a MiB), is charged, a unit a
// byte of text, to a budget its owner may share among the meters of a document's pictures, apart
// from the pixels (a document's metadata must never take the budget its pictures' pixels need).
// What is linear in the bytes the picture holds, or in text a charge paid for (its EXIF and MPF
// directories and the values they name), is only noted: it draws on no budget, so that a
// picture's directories are read however much text the pictures before it inflated. Between
// charges and notes it asks a guard whether to stop, as often as a decode asks it. Once a charge
// is refused, every later charge fails; once a stop is asked for, every later charge and note
// does: the metadata is not read further. A charge the budget cannot pay for is told apart from a
// stop: the reader leaves the text unread and still reads the picture.
class MetadataMeter {
 public:
  // Draws on `left`, which its owner may share among the meters of many pictures.
  MetadataMeter(std::uint64_t& left, DecodeGuard& guard) : left_(left), poll_(guard) {}
  // For `work` bytes of text inflated; false when what is left cannot pay for them, or the guard
  // asks to stop.
  bool charge(std::uint64_t work) {
    if (failed()) return false;
    if (work > left_) {
      refused_ = true;
      return false;
    }
    left_ -= work;
    stopped_ = poll_.after(work);
    return !stopped_;
  }
  // For `work` bytes of a directory walked or a value copied; false only when the guard asks to
  // stop.
  bool note(std::uint64_t work) {
    if (stopped_) return false;
    stopped_ = poll_.after(work);
    return !stopped_;
  }
  // The most a charge may still take: 0 once one has failed.
  std::uint64_t left() const { return failed() ? 0 : left_; }
  bool failed() const { return refused_ || stopped_; }
  // Whether a charge was refused for want of budget (not for a stop).
  bool refused() const { return refused_; }

 private:
  std::uint64_t& left_;
  StopPoll poll_;
  bool refused_ = false;
  bool stopped_ = false;
};

// A charge to a meter that may be absent (an unmetered read).
inline bool charge(MetadataMeter* meter, std::uint64_t work) {
  return meter == nullptr || meter->charge(work);
}

// A note to a meter that may be absent.
inline bool note(MetadataMeter* meter, std::uint64_t work) {
  return meter == nullptr || meter->note(work);
}

}  // namespace velqor::codec
