// Replays the picture fuzzer's corpus (hostile and broken pictures it found interesting) through
// the entry points, with the fuzzer's own properties: one of the four verdicts, never an empty
// EXIF list, no crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "checks/images/pictures.h"

namespace velqor {
namespace {

TEST(PictureFuzzCorpus, EveryInputKeepsTheProperties) {
  const std::filesystem::path folder = std::filesystem::path(VELQOR_TEST_DATA_DIR) / "corpus";
  std::size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const ImageColorVerdict verdict = classify_image_color(bytes);
    EXPECT_TRUE(verdict == ImageColorVerdict::Color || verdict == ImageColorVerdict::FaintColor ||
                verdict == ImageColorVerdict::Grayscale ||
                verdict == ImageColorVerdict::Undecidable)
        << entry.path();
    const auto fields = extract_exif(bytes);
    EXPECT_FALSE(fields && fields->empty()) << entry.path();
    ++replayed;
  }
  EXPECT_GT(replayed, 50u);
}

}  // namespace
}  // namespace velqor
