// Test oracle for the JPEG decoder: pictures encoded and decoded by libjpeg-turbo (scalar code
// paths only), so that the decoder's output can be compared byte for byte.
#pragma once

#include <jpeglib.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velqor::codec::test {

// The reference's SIMD kernels round differently in places; the pure-C paths are the reference.
inline void force_scalar_reference() { setenv("JSIMD_FORCENONE", "1", 1); }

// libjpeg only holds a pointer to `base`, and on_error casts that pointer back to the whole
// struct; this works only because `base` is the first member, so both share one address.
struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

// Replaces libjpeg's default error exit, which would end the process. It jumps back to the setjmp
// in encode_jpeg or reference_decode instead, so that a corrupt input or bad option fails the one
// call and never returns into the library.
inline void on_error(j_common_ptr info) {
  longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
// Drops libjpeg's warnings and trace messages, so that tests print nothing.
inline void on_message(j_common_ptr, int) {}

// The colour space written into the file. The samples fed in are RGB for three components and CMYK
// for four; libjpeg converts them to the chosen space.
enum class EncodeSpace { grey, ycbcr, rgb, cmyk, ycck };

struct ScanSpec {
  std::vector<int> components;
  // Spectral selection start and end, and successive-approximation high and low bits, copied as
  // they are into the jpeg_scan_info of each scan.
  int ss, se, ah, al;
};

struct EncodeOptions {
  EncodeSpace space = EncodeSpace::ycbcr;
  int width = 16;
  int height = 16;
  // Sampling factors (h, v) of each component.
  std::vector<std::pair<int, int>> sampling = {{1, 1}, {1, 1}, {1, 1}};
  int quality = 90;
  unsigned restart_interval = 0;  // MCUs
  bool simple_progression = false;
  std::vector<ScanSpec> scans;  // a custom progressive script when not empty
  bool optimize = false;
  bool jfif = true;
};

// cmyk and ycck both fall to the default: four components.
inline int component_count(EncodeSpace space) {
  switch (space) {
    case EncodeSpace::grey:
      return 1;
    case EncodeSpace::ycbcr:
    case EncodeSpace::rgb:
      return 3;
    default:
      return 4;
  }
}

// A picture with gradients, hard edges and noise in every channel, so that all coefficient bands,
// the clamps and the upsampling edges are exercised. Deterministic for a seed.
inline std::vector<std::uint8_t> test_samples(int width, int height, int channels,
                                              std::uint32_t seed) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * channels);
  // A linear congruential generator, advanced once per sample, so one seed and size always give
  // the same bytes.
  std::uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        state = state * 1664525u + 1013904223u;
        // The top five bits give 0..31; minus 16 makes noise of -16..15, e.g. state >> 27 == 31
        // gives 15.
        const int noise = static_cast<int>(state >> 27) - 16;
        int v = 0;
        switch (c % 4) {
          case 0:
            // Horizontal ramp: for width 16, x 0 gives 0, x 8 gives 136 and x 15 gives 255. A
            // width of 1 divides by 1, so the value stays 0.
            v = (x * 255) / (width > 1 ? width - 1 : 1);
            break;
          case 1:
            v = (y * 255) / (height > 1 ? height - 1 : 1);
            break;
          case 2:
            // Hard edges: cells 5 wide and 3 high alternate between 230 and 20.
            v = ((x / 5 + y / 3) % 2) ? 230 : 20;
            break;
          default:
            // A fifth or later channel repeats the patterns through c % 4.
            v = (x * y) % 256;
            break;
        }
        out[(static_cast<std::size_t>(y) * width + x) * channels + c] =
            static_cast<std::uint8_t>(std::clamp(v + noise, 0, 255));
      }
    }
  }
  return out;
}

inline std::vector<std::uint8_t> encode_jpeg(const EncodeOptions& o, std::uint32_t seed = 1) {
  // Must be set before the library first picks its kernels.
  force_scalar_reference();
  const int channels = component_count(o.space);
  const std::vector<std::uint8_t> samples = test_samples(o.width, o.height, channels, seed);
  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error;
  errors.base.emit_message = on_message;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // setjmp returns non-zero only when on_error jumps here. The struct is destroyed and any memory
  // buffer from jpeg_mem_dest is freed, and an empty vector marks the failure.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    free(buffer);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(o.width);
  info.image_height = static_cast<JDIMENSION>(o.height);
  info.input_components = channels;
  info.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_CMYK;
  // The defaults depend on in_color_space, so it is set first. jpeg_set_colorspace then resets
  // every component's sampling, so the sampling loop below must come after it.
  jpeg_set_defaults(&info);
  switch (o.space) {
    case EncodeSpace::grey:
      jpeg_set_colorspace(&info, JCS_GRAYSCALE);
      break;
    case EncodeSpace::ycbcr:
      jpeg_set_colorspace(&info, JCS_YCbCr);
      break;
    case EncodeSpace::rgb:
      jpeg_set_colorspace(&info, JCS_RGB);
      break;
    case EncodeSpace::cmyk:
      jpeg_set_colorspace(&info, JCS_CMYK);
      break;
    case EncodeSpace::ycck:
      jpeg_set_colorspace(&info, JCS_YCCK);
      break;
  }
  // TRUE forces baseline quantisation values of 1..255.
  jpeg_set_quality(&info, o.quality, TRUE);
  // Components beyond the shorter of the two counts keep the library's sampling factors.
  for (int c = 0; c < channels && c < static_cast<int>(o.sampling.size()); ++c) {
    info.comp_info[c].h_samp_factor = o.sampling[c].first;
    info.comp_info[c].v_samp_factor = o.sampling[c].second;
  }
  info.restart_interval = o.restart_interval;
  info.optimize_coding = o.optimize ? TRUE : FALSE;
  if (!o.jfif) info.write_JFIF_header = FALSE;
  std::vector<jpeg_scan_info> script;
  // A custom script set below replaces the one jpeg_simple_progression installs.
  if (o.simple_progression) jpeg_simple_progression(&info);
  if (!o.scans.empty()) {
    for (const ScanSpec& s : o.scans) {
      jpeg_scan_info scan{};
      scan.comps_in_scan = static_cast<int>(s.components.size());
      for (std::size_t i = 0; i < s.components.size(); ++i)
        scan.component_index[i] = s.components[i];
      scan.Ss = s.ss;
      scan.Se = s.se;
      scan.Ah = s.ah;
      scan.Al = s.al;
      script.push_back(scan);
    }
    // libjpeg keeps this pointer until compression ends, and `script` outlives that.
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(o.width) * channels;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The library allocates the output with malloc, so it is copied out and freed here.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  free(buffer);
  return out;
}

// The reference decoder's picture as RGB; four-component pictures come out of it as inverted
// CMYK and are turned into RGB with the same key formula the product applies.
struct ReferencePicture {
  std::vector<std::uint8_t> rgb;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// `fancy_upsampling` false makes the reference replicate samples of every subsampled component.
inline std::optional<ReferencePicture> reference_decode(const std::vector<std::uint8_t>& bytes,
                                                        bool fancy_upsampling = true) {
  force_scalar_reference();
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error;
  errors.base.emit_message = on_message;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const bool four = info.num_components == 4;
  // Grey and three-component pictures come out as RGB triples; four-component ones as raw CMYK,
  // converted below.
  info.out_color_space = four ? JCS_CMYK : JCS_RGB;
  // The slow integer inverse DCT.
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = fancy_upsampling ? TRUE : FALSE;
  jpeg_start_decompress(&info);
  ReferencePicture picture;
  picture.width = info.output_width;
  picture.height = info.output_height;
  const int channels = info.output_components;
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(picture.width) * picture.height *
                                    channels);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row =
        samples.data() + static_cast<std::size_t>(info.output_scanline) * picture.width * channels;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (!four) {
    picture.rgb = std::move(samples);
    return picture;
  }
  // Returns about a·k/255. The two shifts divide t by 255 with rounding. For a 128, k 200: t =
  // 25400, d = (25528 + 99) >> 8 = 100, giving 100. For a 255 the result is k; for a 0 it is 0.
  const auto key = [](int a, int k) {
    const int t = (255 - a) * k;
    const int d = ((t + 128) + ((t + 128) >> 8)) >> 8;
    return static_cast<std::uint8_t>(std::max(0, k - d));
  };
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  // samples holds four bytes a pixel; the output holds three.
  for (std::size_t i = 0, n = picture.rgb.size() / 3; i < n; ++i) {
    const std::uint8_t* s = samples.data() + i * 4;
    picture.rgb[i * 3] = key(s[0], s[3]);
    picture.rgb[i * 3 + 1] = key(s[1], s[3]);
    picture.rgb[i * 3 + 2] = key(s[2], s[3]);
  }
  return picture;
}

}  // namespace velqor::codec::test
