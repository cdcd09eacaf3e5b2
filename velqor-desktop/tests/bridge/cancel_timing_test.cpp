// A cancel that interrupts: one second into the check of a document full of large pictures, a
// cancel is answered by the check itself within half a second, whatever kind of picture it is
// decoding, and the cancelled run writes nothing. Each answer's time goes to standard error, and is
// held to the limit of that goal (build_speed.h).
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "build_speed.h"
#include "docx_builder.h"
#include "env_guard.h"
#include "harness_driver.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::DocxBuilder;
using testdocx::TempDir;
using testing::EnvGuard;
using testing::HarnessDriver;

void put_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}
void put_le16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v);
  out += static_cast<char>(v >> 8);
}
void put_le32(std::string& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

// ---- Pictures that take long to check: large, grey (so no early verdict), few bytes ----------

// A baseline 4:2:0 JPEG of 13376 × 13376 whose few bytes of scan data decode every block from the
// zero bits after its end marker: a mid-grey picture. `variant` changes a table entry.
std::string jpeg_claim(int variant) {
  const auto segment = [](std::uint8_t marker, const std::string& payload) {
    std::string out = {'\xFF', static_cast<char>(marker)};
    out += static_cast<char>((payload.size() + 2) >> 8);
    out += static_cast<char>((payload.size() + 2) & 0xFF);
    return out + payload;
  };
  const std::string quant = std::string(1, '\0') + std::string(64, static_cast<char>(1 + variant));
  std::string frame = {8, '\x34', '\x40', '\x34', '\x40', 3};  // 13376 × 13376, three components
  frame += std::string("\x01\x22\x00\x02\x11\x00\x03\x11\x00", 9);
  // One code of length 1 in each table: DC difference 0 and AC end-of-block, both the bit 0.
  std::string huffman = std::string(1, '\x00') + '\x01' + std::string(15, '\0') + '\0';
  huffman += std::string(1, '\x10') + '\x01' + std::string(15, '\0') + '\0';
  const std::string scan("\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 10);
  return std::string("\xFF\xD8", 2) + segment(0xDB, quant) + segment(0xC0, frame) +
         segment(0xC4, huffman) + segment(0xDA, scan) + std::string(16, '\0') +
         std::string("\xFF\xD9", 2);
}

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string out;
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put_be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                 static_cast<uInt>(body.size()))));
  return out;
}

// An RGB PNG of `side` × `side` mid-grey pixels; `variant` adds a text chunk.
std::string grey_png(std::uint32_t side, int variant) {
  static std::string idat;
  static std::uint32_t idat_side = 0;
  if (idat_side != side) {
    std::string row(1 + std::size_t{side} * 3, '\x80');
    row[0] = '\0';
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE);
    std::string out(1 << 20, '\0');
    idat.clear();
    for (std::uint32_t y = 0; y <= side; ++y) {
      z.next_in = reinterpret_cast<Bytef*>(row.data());
      z.avail_in = y < side ? static_cast<uInt>(row.size()) : 0;
      const int flush = y < side ? Z_NO_FLUSH : Z_FINISH;
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        idat.append(out.data(), out.size() - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    idat_side = side;
  }
  std::string ihdr;
  put_be32(ihdr, side);
  put_be32(ihdr, side);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", ihdr) +
         png_chunk("tEXt", std::string("v\0", 2) + std::to_string(variant)) +
         png_chunk("IDAT", idat) + png_chunk("IEND", "");
}

// An RGB TIFF of `side` × `side` whose one-row strips all point at one stored grey row.
std::string strips_tiff(std::uint32_t side, int variant) {
  const std::string row(std::size_t{side} * 3, static_cast<char>(0x70 + variant));
  const std::uint32_t entries = 9;
  const std::uint32_t offsets_at = 8 + 2 + entries * 12 + 4;
  const std::uint32_t counts_at = offsets_at + 4 * side;
  const std::uint32_t bits_at = counts_at + 4 * side;
  const std::uint32_t row_at = bits_at + 6;
  std::string out("II*\0", 4);
  put_le32(out, 8);
  put_le16(out, entries);
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                         std::uint32_t value) {
    put_le16(out, tag);
    put_le16(out, type);
    put_le32(out, count);
    put_le32(out, value);
  };
  entry(256, 4, 1, side);
  entry(257, 4, 1, side);
  entry(258, 3, 3, bits_at);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, side, offsets_at);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, 1);
  entry(279, 4, side, counts_at);
  put_le32(out, 0);
  for (std::uint32_t i = 0; i < side; ++i) put_le32(out, row_at);
  for (std::uint32_t i = 0; i < side; ++i) put_le32(out, static_cast<std::uint32_t>(row.size()));
  put_le16(out, 8);
  put_le16(out, 8);
  put_le16(out, 8);
  return out + row;
}

// LZW data (minimum code size 2) for `pixels` copies of index 0: each code the longest run the
// decoder's table holds, the table kept full once it is (no clear code), as GIF allows.
std::string lzw_zero_run(std::uint64_t pixels) {
  std::string bytes;
  std::uint32_t acc = 0, bits = 0, width = 3, running = 6;
  const auto put = [&](std::uint32_t code, bool counts) {
    acc |= code << bits;
    bits += width;
    while (bits >= 8) {
      bytes += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
    if (counts && running < 4097 && ++running > (1u << width) && width < 12) ++width;
  };
  put(4, false);  // clear
  put(0, true);
  std::uint64_t left = pixels - 1;
  std::uint32_t longest_code = 0, longest = 1, last = 1, step = 1;
  while (left > 0) {
    ++step;
    const bool whole = longest <= left;
    const std::uint32_t length = whole ? longest : 1;
    const std::uint32_t entry = 4 + step;
    put(whole ? longest_code : 0, true);
    left -= length;
    if (entry <= 4095 && last + 1 > longest) {
      longest_code = entry;
      longest = last + 1;
    }
    last = length;
  }
  put(5, false);  // end
  if (bits > 0) bytes += static_cast<char>(acc & 0xFF);
  std::string blocks(1, '\x02');
  for (std::size_t i = 0; i < bytes.size(); i += 255) {
    const std::string chunk = bytes.substr(i, 255);
    blocks += static_cast<char>(chunk.size());
    blocks += chunk;
  }
  return blocks + '\0';
}

// A GIF of `side` × `side` pixels of one dark grey from a palette that is no grey ramp (so it is
// decoded and classified); `variant` changes the palette.
std::string grey_gif(std::uint32_t side, int variant) {
  std::string out = "GIF89a";
  put_le16(out, side);
  put_le16(out, side);
  out += std::string("\x81\0\0", 3);
  out += std::string(3, static_cast<char>(10 + variant)) + std::string(9, '\x14');
  out += ',';
  put_le16(out, 0);
  put_le16(out, 0);
  put_le16(out, side);
  put_le16(out, side);
  out += '\0';
  static std::string data;
  static std::uint32_t data_side = 0;
  if (data_side != side) {
    data = lzw_zero_run(std::uint64_t{side} * side);
    data_side = side;
  }
  return out + data + ';';
}

// ---- The harness -------------------------------------------------------------------------------

class CancelTiming : public ::testing::Test {
 protected:
  CancelTiming() {
    root = dir.path();
    fs::create_directories(root / "home");
    env.set("HOME", (root / "home").string());
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR", "VELQOR_HARNESS_DIALOGS"}) {
      env.set(name, std::nullopt);
    }
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-bus").string());
  }

  // A document showing `count` pictures made by `make`, one a paragraph.
  std::string document(const std::string& name, int count,
                       const std::function<std::string(int)>& make, const std::string& ext) {
    DocxBuilder doc;
    std::string body = "<w:p><w:r><w:t>图片</w:t></w:r></w:p>";
    for (int i = 0; i < count; ++i) {
      const std::string id = "rIdP" + std::to_string(i);
      const std::string part = "media/p" + std::to_string(i) + "." + ext;
      doc.part("word/" + part, make(i));
      doc.relationship("word/document.xml", id,
                       "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
                       part);
      body += R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="100" cy="100"/>)"
              R"(<wp:docPr id="1" name="p"/><a:graphic><a:graphicData )"
              R"(uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>)"
              R"(<pic:nvPicPr><pic:cNvPr id="1" name="p"/><pic:cNvPicPr/></pic:nvPicPr>)"
              R"(<pic:blipFill><a:blip r:embed=")" +
              id +
              R"("/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData></a:graphic>)"
              R"(</wp:inline></w:drawing></w:r></w:p>)";
    }
    doc.body(body);
    return doc.write(dir, name);
  }

  fs::path cache() const { return root / "home" / ".cache" / "velqor-check" / "cache"; }

  TempDir dir;
  fs::path root;
  EnvGuard env;
};

std::string reply(int id, bool ok, const std::string& value) {
  return "window.__velqorReply(" + std::to_string(id) + ", " + (ok ? "true" : "false") + ", " +
         value + ");";
}

TEST_F(CancelTiming, ACancelOneSecondIntoAPictureCheckIsAnsweredWithinHalfASecond) {
  struct Case {
    const char* kind;
    int copies;
    std::function<std::string(int)> make;
    const char* ext;
  };
  const std::chrono::milliseconds goal(500);
  const std::vector<Case> cases = {
      {"JPEG", 8, jpeg_claim, "jpeg"},
      {"PNG", 8, [](int v) { return grey_png(9000, v); }, "png"},
      {"TIFF", 8, [](int v) { return strips_tiff(13000, v); }, "tiff"},
      {"GIF", 8, [](int v) { return grey_gif(9000, v); }, "gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string path = document(std::string(c.kind) + ".docx", c.copies, c.make, c.ext);
    HarnessDriver harness(VELQOR_BRIDGE_HARNESS, (root / "harness.log").string());
    harness.send(R"({"id":1,"command":"check","payload":{"path":")" + path + R"("}})");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto cancelled_at = std::chrono::steady_clock::now();
    harness.send(R"({"id":2,"command":"cancel"})");
    const std::vector<std::string> lines = harness.until_reply(1);
    const auto answered_in = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - cancelled_at);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), reply(1, true, R"({"cancelled":true})"));
    testdocx::report_time(std::string("a cancel answered during a ") + c.kind + " picture",
                          answered_in, goal);
    EXPECT_LE(answered_in.count(), testdocx::goal_limit(goal).count());
    // Nothing was written.
    if (fs::exists(cache())) {
      for (const auto& entry : fs::recursive_directory_iterator(cache())) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
      }
    }
  }
}

}  // namespace
}  // namespace velqor::desktop
