// The named limits of the picture decoders. Every size is tested against its limit, with an
// overflow-checked product, before the memory it describes is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velqor::codec {

// ---- All formats ------------------------------------------------------------------------------

// Most pixels a picture may have to be analysed: max(width, 1) × max(height, 1), taken in 64-bit
// arithmetic from the two 32-bit dimensions. About 512 MiB of RGB at the limit.
inline constexpr std::uint64_t PIXEL_LIMIT = 178956970;

// True when a picture of this size may be analysed (a dimension of 0 counts as 1).
constexpr bool within_pixel_limit(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t w = width == 0 ? 1 : width;
  const std::uint64_t h = height == 0 ? 1 : height;
  return w * h <= PIXEL_LIMIT;
}

// Most pixels one check run decodes, all its pictures together (each charged with decode_work,
// identical bytes once): ten pictures at PIXEL_LIMIT, some 900 photographs of 2 million pixels
// (what Word keeps of a photograph at its usual 220 ppi), or 150 of a phone camera's 12 million.
// Past it, pictures are not decoded: what a few bytes of hostile data can cost a check stays
// bounded however many such pictures a package holds. Measured (bench_jpeg, BM_JpegBudgetRate:
// processor time on a shared virtual machine, colour verdicts included, under light and heavy
// load): a budget's worth of the costliest first passes takes 18 to 23 s (a frame at the pixel
// limit with one coefficient in every block, from 2.6 MB of data: 10 to 13 ns a pixel; baseline
// photographs the same); of pictures without data, 3 to 5 s. The JPEG decoder's further charges
// below are sized so that a unit of them costs no more than a unit of those.
inline constexpr std::uint64_t kDocumentPixelBudget = 10 * PIXEL_LIMIT;

// Most bytes one check run inflates of its pictures' compressed metadata text (the chunks of a
// PNG that carry EXIF), all pictures together, first come first served: the one read of metadata
// that multiplies a picture's bytes (a few KB of a chunk inflate to a MiB, and 1,000 pictures of
// 4 MiB of text each would inflate 4 GB), and so the only one a budget bounds; apart from
// kDocumentPixelBudget, so that no amount of text takes what the pictures' pixels need. Measured
// (BM_PngExifTextPictures, BM_ExifAfterTextPictures): a budget's worth takes 0.2 to 0.3 s, some
// 0.4 s at worst (a byte of text inflated into fresh memory, converted and walked takes 3 to 6 ns).
// A real document stays far below it (a profile of a photograph's EXIF is some tens of KB of
// text). Past it, a picture's text is left unread, and with it its EXIF fields; the picture is
// still judged on its pixels. What is linear in a picture's own bytes (its EXIF, MPF and TIFF
// directories and the values they name, held once however many entries name them) draws on no
// budget: it is read whatever the pictures before it cost (see MetadataMeter).
inline constexpr std::uint64_t kDocumentMetadataBudget = std::uint64_t{64} << 20;

// Most bytes a decoder may hold for a whole picture at once: the coefficients of a progressive
// (or otherwise not band-decodable) JPEG, the rows of an interlaced PNG. Every other picture is
// decoded a band of rows at a time in a few megabytes; these two cannot give a row before their
// last scan or pass. A colour JPEG at the pixel limit would need 0.5 to 1 GB of coefficients and
// an RGBA PNG 700 MB of rows; such pictures are not decoded but judged undecidable with that
// reason. Under the limit: 4:2:0 JPEGs of up to 89 million pixels, 4:4:4 ones of 44 million, RGB
// PNGs of 89 million and RGBA ones of 67 million.
inline constexpr std::size_t kMaxHeldPictureBytes = std::size_t{256} << 20;

// The work a decode pass over a picture's blocks costs beyond its first, as a share of the
// picture's pixels: a scan of a progressive JPEG after the first is charged the pixels of the
// blocks it covers divided by this. Measured (BM_JpegBudgetRate): the costliest scan a few bytes
// make, end-of-band refinements over every block of a component, costs 11 to 18 ns a block, 8 to
// 12 ms for a third of a 6680 × 6680 frame: a fifteenth to a twentieth of what its pixels cost a
// first pass at worst; a scan whose data has run out costs nothing past its first block. The
// reference encoder's progressive photographs (ten scans) cost 1.8 times a sequential decode,
// coefficients held.
inline constexpr std::uint64_t kExtraPassWorkDivisor = 8;

// What a picture held whole is charged for each coefficient it holds, besides its pixels.
// Measured (BM_JpegBudgetRate, with and without holding the same picture): setting up and reading
// back the 134 million coefficients of a 6680 × 6680 picture took 0.85 to 2.6 s, 6 to 19 ns a
// coefficient, on a machine where the first write to fresh memory is dear; a unit is worth 10 to
// 13 ns.
inline constexpr std::uint64_t kHeldCoefficientWork = 2;

// What an interlaced PNG is charged, as a multiple of its pixels: its seven passes, gathered into
// rows held whole, cost 4.6 times a plain decode of the same picture (measured through libpng on
// a 12-megapixel picture).
inline constexpr std::uint64_t kInterlacedPngWorkFactor = 5;

// a × b, or none when the product does not fit in size_t.
constexpr std::optional<std::size_t> checked_mul(std::size_t a, std::size_t b) {
  std::size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

// ---- PNG --------------------------------------------------------------------------------------

// Most bytes a compressed text chunk (zTXt, iTXt) may inflate to; more fails the whole file.
inline constexpr std::size_t kPngTextInflateLimit = 1048576;
// Most bytes the PNG decoder may allocate at once for its own work (rows, ancillary chunks).
inline constexpr std::size_t kPngDecoderAllocLimit = 67108864;

// ---- TIFF -------------------------------------------------------------------------------------

// Most bytes the TIFF decoder may allocate at once: one strip or tile of an RGBA picture at the
// pixel limit, and a little more for its tables.
inline constexpr std::size_t kTiffSingleAllocLimit = PIXEL_LIMIT * 4 + 1048576;

// ---- JPEG -------------------------------------------------------------------------------------

// Most 8 × 8 blocks the coefficient store of one JPEG component may hold (about 358 MB of
// coefficients); a frame needing more is refused before anything is allocated.
inline constexpr std::size_t kJpegMaxComponentBlocks = 2796202;
// Most scans one JPEG file may carry; encoders write about ten. A scan stops decoding where its
// data runs out, but a few bytes of end-of-band runs still take it over every block of its
// components: 25 to 40 ms for all blocks of the largest frame held (measured, see
// kExtraPassWorkDivisor).
inline constexpr std::size_t kJpegMaxScans = 100;

}  // namespace velqor::codec
