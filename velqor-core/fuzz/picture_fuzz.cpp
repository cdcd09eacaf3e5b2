// libFuzzer target: every input is read as a picture, for its colour verdict and its EXIF fields,
// as a check run reads it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "checks/images/pictures.h"

namespace {

// Pixels one input may decode. A larger picture is a valid input that would only make the run
// slow and large; the session declines it before decoding, as a check run declines pictures past
// its budget, so large legitimate pictures do not end a fuzzing session.
constexpr std::uint64_t kFuzzPixelBudget = std::uint64_t{1} << 22;

[[noreturn]] void broken(const char* property, int value) {
  std::fprintf(stderr, "broken property: %s %d\n", property, value);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  velqor::PictureSession session(kFuzzPixelBudget);
  const velqor::PictureColour colour = session.colour_of(bytes, {});
  switch (colour.verdict) {
    case velqor::ImageColorVerdict::Color:
    case velqor::ImageColorVerdict::FaintColor:
    case velqor::ImageColorVerdict::Grayscale:
      if (colour.reason != velqor::UndecidableReason::none) {
        broken("a verdict with a reason", static_cast<int>(colour.reason));
      }
      break;
    case velqor::ImageColorVerdict::Undecidable:
      if (colour.reason == velqor::UndecidableReason::none ||
          colour.reason == velqor::UndecidableReason::cancelled) {
        broken("undecidable for no reason", static_cast<int>(colour.reason));
      }
      break;
    default:
      broken("verdict", static_cast<int>(colour.verdict));
  }
  const velqor::PictureExif exif = session.exif_of(bytes, {});
  if (exif.fields && exif.fields->empty()) broken("an empty EXIF list", 0);
  if (exif.fields && exif.unread) broken("EXIF fields of metadata left unread", 0);
  return 0;
}
