// libFuzzer target: every input is read as a picture, for its colour verdict and its EXIF fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "checks/images/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const velqor::ImageColorVerdict verdict = velqor::classify_image_color(bytes);
  switch (verdict) {
    case velqor::ImageColorVerdict::Color:
    case velqor::ImageColorVerdict::FaintColor:
    case velqor::ImageColorVerdict::Grayscale:
    case velqor::ImageColorVerdict::Undecidable:
      break;
    default:
      std::fprintf(stderr, "broken property: verdict %d\n", static_cast<int>(verdict));
      std::abort();
  }
  const auto fields = velqor::extract_exif(bytes);
  if (fields && fields->empty()) {
    std::fprintf(stderr, "broken property: an empty EXIF list\n");
    std::abort();
  }
  return 0;
}
