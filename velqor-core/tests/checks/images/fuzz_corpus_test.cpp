// Replays the picture fuzzer's corpus (hostile and broken pictures it found interesting) through
// the entry points, with the fuzzer's own properties: one of the four verdicts, never an empty
// EXIF list, no crash. As in the fuzz target, each picture is read in a session whose small pixel
// budget declines large pictures: what the corpus keeps is hostile structure, not size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "checks/images/pictures.h"

namespace velqor {
namespace {

// The picture fuzz target's budget per input.
constexpr std::uint64_t kFuzzPixelBudget = std::uint64_t{1} << 22;

TEST(PictureFuzzCorpus, EveryInputKeepsTheProperties) {
  const std::filesystem::path folder = std::filesystem::path(VELQOR_TEST_DATA_DIR) / "corpus";
  std::size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    PictureSession session(kFuzzPixelBudget);
    const PictureColour colour = session.colour_of(bytes, {});
    EXPECT_TRUE(colour.verdict == ImageColorVerdict::Color ||
                colour.verdict == ImageColorVerdict::FaintColor ||
                colour.verdict == ImageColorVerdict::Grayscale ||
                colour.verdict == ImageColorVerdict::Undecidable)
        << entry.path();
    EXPECT_EQ(colour.verdict == ImageColorVerdict::Undecidable,
              colour.reason != UndecidableReason::none)
        << entry.path();
    const PictureExif exif = session.exif_of(bytes, {});
    EXPECT_FALSE(exif.fields && exif.fields->empty()) << entry.path();
    EXPECT_FALSE(exif.fields && exif.unread) << entry.path();
    ++replayed;
  }
  EXPECT_GT(replayed, 50u);
}

}  // namespace
}  // namespace velqor
