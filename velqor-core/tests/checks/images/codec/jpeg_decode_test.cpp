// The decoder against the reference decoder: pictures of every sampling, colour model, scan script
// and restart interval must come out byte for byte the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "checks/images/codec/jpeg.h"
#include "jpeg_oracle.h"

namespace velqor::codec {
namespace {

using test::EncodeOptions;
using test::EncodeSpace;
using test::ScanSpec;

// Pairs the label shown in the failure trace with the encoder settings for one differential run.
struct DifferentialCase {
  std::string name;
  EncodeOptions options;
};

// First differing byte, or -1.
long first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Sizes that differ count as a difference at byte 0; the caller asserts equal sizes first, so
  // the index loop below only runs on same-length buffers.
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

// Encodes a picture with the given options and seed, decodes it with both the reference and this
// decoder, and requires identical RGB bytes; fancy_upsampling is passed only to the reference.
void expect_same_as_reference(const DifferentialCase& c, std::uint32_t seed,
                              bool fancy_upsampling = true) {
  // Every failure inside carries the case label and seed, since the same label is reused across
  // many sizes.
  SCOPED_TRACE(c.name + " seed " + std::to_string(seed));
  const std::vector<std::uint8_t> bytes = test::encode_jpeg(c.options, seed);
  // ASSERT returns from this helper only, so the caller's loop still runs the remaining sizes.
  ASSERT_FALSE(bytes.empty());
  const std::optional<test::ReferencePicture> reference =
      test::reference_decode(bytes, fancy_upsampling);
  ASSERT_TRUE(reference);
  // The header scan must accept the file and report the requested size before the decoder is given
  // that header.
  const std::optional<JpegHeader> header = scan_jpeg_header(bytes);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, static_cast<std::uint32_t>(c.options.width));
  EXPECT_EQ(header->height, static_cast<std::uint32_t>(c.options.height));
  const Result<DecodedRgbImage, DecodeFailure> ours = decode_jpeg_rgb(bytes, *header);
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->width, reference->width);
  EXPECT_EQ(ours->height, reference->height);
  ASSERT_EQ(ours->pixels.size(), reference->rgb.size());
  const long at = first_difference(ours->pixels, reference->rgb);
  // The streamed message is evaluated only when the check fails, so at is non-negative when used
  // as an index; with three interleaved bytes per pixel, at = 7 reads as pixel 2, channel 1.
  EXPECT_EQ(at, -1) << "pixel " << (at / 3) << " channel " << (at % 3) << ": ours "
                    << int{ours->pixels[static_cast<std::size_t>(at)]} << ", reference "
                    << int{reference->rgb[static_cast<std::size_t>(at)]};
}

// Takes the options by value, so the shared case templates are never changed.
EncodeOptions with(EncodeOptions o, int width, int height) {
  o.width = width;
  o.height = height;
  return o;
}

// Only the colour space and per-component sampling are set; every other option keeps the
// EncodeOptions default.
EncodeOptions sampled(std::vector<std::pair<int, int>> sampling,
                      EncodeSpace space = EncodeSpace::ycbcr) {
  EncodeOptions o;
  o.space = space;
  o.sampling = std::move(sampling);
  return o;
}

// Each pair is the horizontal then vertical sampling factor of one component, in component order;
// 4:2:0 gives Y 2×2 and one chroma sample per 2×2 luma block.
const std::vector<std::pair<int, int>> k444 = {{1, 1}, {1, 1}, {1, 1}};
const std::vector<std::pair<int, int>> k422 = {{2, 1}, {1, 1}, {1, 1}};
const std::vector<std::pair<int, int>> k420 = {{2, 2}, {1, 1}, {1, 1}};
const std::vector<std::pair<int, int>> k411 = {{4, 1}, {1, 1}, {1, 1}};

// Sizes that end inside a block, inside an MCU, on an MCU edge, and components 1 or 2 samples wide.
const std::vector<std::pair<int, int>> kSizes = {{1, 1},  {2, 3},   {3, 2},   {5, 7},   {16, 16},
                                                 {17, 9}, {33, 31}, {64, 48}, {101, 67}};

TEST(JpegDecode, BaselineSamplingsMatchReference) {
  const std::vector<DifferentialCase> cases = {
      {"grey", sampled({{1, 1}}, EncodeSpace::grey)},
      {"4:4:4", sampled(k444)},
      {"4:2:2", sampled(k422)},
      {"4:2:0", sampled(k420)},
      {"4:1:1", sampled(k411)},
      {"Y 2x2, Cb 2x2, Cr 1x1", sampled({{2, 2}, {2, 2}, {1, 1}})},
      {"Y 3x1", sampled({{3, 1}, {1, 1}, {1, 1}})},
      {"Y 4x2", sampled({{4, 2}, {1, 1}, {1, 1}})},
      {"grey 2x2 (one component)", sampled({{2, 2}}, EncodeSpace::grey)},
  };
  for (const DifferentialCase& c : cases) {
    // Every sampling is run at every size in kSizes with seed 7; with 4:2:0 the MCU is 16×16, so
    // 17×9 spills one column into a second MCU and stops inside the first MCU row.
    for (const auto& [w, h] : kSizes) expect_same_as_reference({c.name, with(c.options, w, h)}, 7);
  }
}

// A component subsampled only vertically is replicated, where the reference smooths it; the
// reference without smoothing must agree.
TEST(JpegDecode, VerticalOnlySubsamplingIsReplicated) {
  const std::vector<DifferentialCase> cases = {
      {"4:4:0", sampled({{1, 2}, {1, 1}, {1, 1}})},
      {"Y 2x2, Cb 2x1", sampled({{2, 2}, {2, 1}, {2, 1}})},
  };
  for (const DifferentialCase& c : cases) {
    for (const auto& [w, h] : kSizes) {
      // Passing false makes the reference replicate samples instead of smoothing them, matching
      // what this decoder does for vertical-only subsampling.
      expect_same_as_reference({c.name, with(c.options, w, h)}, 37, /*fancy_upsampling=*/false);
    }
  }
}

TEST(JpegDecode, QualityAndOptimisedTablesMatchReference) {
  for (const int quality : {5, 50, 75, 100}) {
    for (const bool optimize : {false, true}) {
      EncodeOptions o = sampled(k420);
      o.quality = quality;
      o.optimize = optimize;
      expect_same_as_reference(
          {"4:2:0 q" + std::to_string(quality) + (optimize ? " optimised" : ""), with(o, 45, 38)},
          3);
    }
  }
}

// Sequential files may also send each component in a scan of its own.
TEST(JpegDecode, NonInterleavedSequentialScansMatchReference) {
  for (const auto& sampling : {k444, k420, k411}) {
    EncodeOptions o = sampled(sampling);
    // Each ScanSpec reads as component list, spectral start, spectral end, then
    // successive-approximation high and low bits; here each component gets a full sequential scan,
    // sent in the order 0, 2, 1 rather than frame order.
    o.scans = {{{0}, 0, 63, 0, 0}, {{2}, 0, 63, 0, 0}, {{1}, 0, 63, 0, 0}};
    // In a single-component scan each MCU is one block, so this interval of 4 counts that
    // component's blocks.
    o.restart_interval = 4;
    // 7×5 fits inside one MCU for every sampling here, while 70×45 needs several MCU rows and
    // partial edge MCUs.
    for (const auto& [w, h] : {std::pair{7, 5}, std::pair{70, 45}}) {
      expect_same_as_reference({"one scan per component", with(o, w, h)}, 41);
    }
  }
}

TEST(JpegDecode, RestartIntervalsMatchReference) {
  // At 61×43, 4:2:0 has 4×3 = 12 MCUs of 16×16, so interval 5 restarts after MCUs 5 and 10 and
  // leaves a last interval of 2. Interval 7 gives one full interval and a short one of 5.
  for (const unsigned interval : {1u, 2u, 5u, 7u}) {
    for (const auto& sampling : {k444, k420, k422}) {
      EncodeOptions o = sampled(sampling);
      o.restart_interval = interval;
      expect_same_as_reference({"restart " + std::to_string(interval), with(o, 61, 43)}, 11);
    }
    // Grey at 50×20 has 7×3 = 21 MCUs of 8×8, so interval 7 ends exactly on the last MCU, while
    // interval 5 leaves a final interval of 1.
    EncodeOptions grey = sampled({{1, 1}}, EncodeSpace::grey);
    grey.restart_interval = interval;
    expect_same_as_reference({"grey restart " + std::to_string(interval), with(grey, 50, 20)}, 5);
  }
}

TEST(JpegDecode, ColourModelsMatchReference) {
  const std::vector<DifferentialCase> cases = {
      {"RGB (Adobe transform 0, ids R G B)", sampled(k444, EncodeSpace::rgb)},
      {"CMYK (Adobe transform 0)", sampled({{1, 1}, {1, 1}, {1, 1}, {1, 1}}, EncodeSpace::cmyk)},
      {"YCCK (Adobe transform 2)", sampled({{1, 1}, {1, 1}, {1, 1}, {1, 1}}, EncodeSpace::ycck)},
      {"YCCK 4:2:0", sampled({{2, 2}, {1, 1}, {1, 1}, {2, 2}}, EncodeSpace::ycck)},
      {"CMYK 4:2:2", sampled({{2, 1}, {1, 1}, {1, 1}, {2, 1}}, EncodeSpace::cmyk)},
  };
  for (const DifferentialCase& c : cases) {
    for (const auto& [w, h] : {std::pair{9, 9}, std::pair{40, 23}, std::pair{77, 50}}) {
      expect_same_as_reference({c.name, with(c.options, w, h)}, 13);
    }
  }
}

// Scan scripts: the standard one, spectral selection only, successive approximation with
// refinement of every band, and non-interleaved DC scans.
std::vector<ScanSpec> spectral_only(int components) {
  // One interleaved DC scan for all components, then three AC bands per component, each in a scan
  // of its own.
  std::vector<ScanSpec> scans;
  std::vector<int> all;
  for (int c = 0; c < components; ++c) all.push_back(c);
  scans.push_back({all, 0, 0, 0, 0});
  for (int c = 0; c < components; ++c) {
    scans.push_back({{c}, 1, 5, 0, 0});
    scans.push_back({{c}, 6, 20, 0, 0});
    scans.push_back({{c}, 21, 63, 0, 0});
  }
  return scans;
}

std::vector<ScanSpec> deep_refinement(int components) {
  // The first DC pass drops 2 bits and the first AC pass drops 3. Refinements then lower them step
  // by step (DC 2→1→0, AC 3→2→1→0), and the 2→1 AC step is split into bands 1–10 and 11–63.
  std::vector<ScanSpec> scans;
  std::vector<int> all;
  for (int c = 0; c < components; ++c) all.push_back(c);
  scans.push_back({all, 0, 0, 0, 2});
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 1, 63, 0, 3});
  scans.push_back({all, 0, 0, 2, 1});
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 1, 63, 3, 2});
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 1, 10, 2, 1});
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 11, 63, 2, 1});
  scans.push_back({all, 0, 0, 1, 0});
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 1, 63, 1, 0});
  return scans;
}

std::vector<ScanSpec> separate_dc(int components) {
  // DC and AC are both first sent with one bit dropped and then refined to full precision, with
  // every scan for a single component, including the DC scans.
  std::vector<ScanSpec> scans;
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 0, 0, 0, 1});
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 1, 63, 0, 1});
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 0, 0, 1, 0});
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 1, 63, 1, 0});
  return scans;
}

TEST(JpegDecode, ProgressiveScriptsMatchReference) {
  struct Model {
    std::string name;
    EncodeOptions options;
    // Must equal the number of sampling pairs in options, because the scan scripts list components
    // 0 to components−1.
    int components;
  };
  const std::vector<Model> models = {
      {"4:2:0", sampled(k420), 3},
      {"4:4:4", sampled(k444), 3},
      {"4:2:2", sampled(k422), 3},
      {"grey", sampled({{1, 1}}, EncodeSpace::grey), 1},
      {"CMYK", sampled({{1, 1}, {1, 1}, {1, 1}, {1, 1}}, EncodeSpace::cmyk), 4},
      {"YCCK", sampled({{2, 2}, {1, 1}, {1, 1}, {2, 2}}, EncodeSpace::ycck), 4},
  };
  for (const Model& m : models) {
    for (const auto& [w, h] : {std::pair{8, 8}, std::pair{35, 29}, std::pair{96, 70}}) {
      // Each size runs four scan scripts from copies of the model's options, each with its own
      // seed so the pictures differ.
      EncodeOptions simple = m.options;
      simple.simple_progression = true;
      expect_same_as_reference({m.name + " simple progression", with(simple, w, h)}, 17);
      EncodeOptions spectral = m.options;
      spectral.scans = spectral_only(m.components);
      expect_same_as_reference({m.name + " spectral selection", with(spectral, w, h)}, 19);
      EncodeOptions deep = m.options;
      deep.scans = deep_refinement(m.components);
      deep.quality = 98;
      expect_same_as_reference({m.name + " successive approximation", with(deep, w, h)}, 23);
      EncodeOptions separate = m.options;
      separate.scans = separate_dc(m.components);
      // Restarts here fall inside single-component DC and AC scans, where each MCU is one block.
      separate.restart_interval = 3;
      expect_same_as_reference({m.name + " separate DC, restarts", with(separate, w, h)}, 29);
    }
  }
}

TEST(JpegDecode, OptimisedProgressiveWithEndOfBandRunsMatchesReference) {
  // Optimised tables make long end-of-band runs (flat areas) likely in the AC scans.
  EncodeOptions o = sampled(k420);
  o.simple_progression = true;
  o.optimize = true;
  o.quality = 30;
  // At 200×120 in 4:2:0 there are 13×8 MCUs, enough blocks for long runs in the AC scans.
  expect_same_as_reference({"optimised progressive", with(o, 200, 120)}, 31);
}

}  // namespace
}  // namespace velqor::codec
