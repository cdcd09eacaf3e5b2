// Generates large synthetic technical bids for benchmarks: a cover, a table-of-contents field,
// chapters with three heading levels, Chinese body text, tables, PNG and JPEG pictures (some in
// colour), headers and footers with page numbers, and a few planted faults (a company name, a
// mobile number, a red run, a run in the wrong font). Header-only; builds on the tests' .docx
// builder.
//
//   velqor::bidgen::BidSpec spec;
//   spec.pages = 100;
//   velqor::testdocx::DocxBuilder doc = velqor::bidgen::make_bid(spec);
//
// A nominal page is kParagraphsPerPage body paragraphs of about 90 characters, a heading, and in
// turn a table, a picture or a planted fault; Word and LibreOffice lay 100 of them out on about
// 105 A4 pages of 五号 text.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docx_builder.h"

namespace velqor::bidgen {

// Body paragraphs of one nominal page (with its share of headings, tables and pictures).
inline constexpr int kParagraphsPerPage = 24;
// Pages per chapter (heading 1), per section (heading 2) and per sub-section (heading 3).
inline constexpr int kPagesPerChapter = 10;
// With the default ten pages per chapter, sections start every three pages, so a chapter gets up
// to four section headings and every page gets its own heading 3.
inline constexpr int kPagesPerSection = 3;
// A table every kTablePeriod pages, a picture every kPicturePeriod pages.
inline constexpr int kTablePeriod = 5;
// Tables fall on pages 4, 9, 14 … and pictures on pages 3, 7, 11 … (zero-based page indices where
// the remainder is the period minus one).
inline constexpr int kPicturePeriod = 4;
// A planted fault every kFaultPeriod pages (the four kinds in turn).
inline constexpr int kFaultPeriod = 25;
// Picture size in pixels (multiples of 8: the JPEG writer codes whole blocks).
inline constexpr int kPictureWidth = 320;
// 320 and 240 are both multiples of 8, so the JPEG has 40 × 30 = 1200 whole blocks per component
// and no padding.
inline constexpr int kPictureHeight = 240;

// The planted identity fault: the bench adds it to the identity blacklist.
inline constexpr std::string_view kPlantedCompany = "华信达科技有限公司";
// Written into a 联系电话 paragraph as the second kind of planted fault.
inline constexpr std::string_view kPlantedPhone = "13912345678";

// Options for make_bid; a default spec gives 30 pages in 3 chapters with every fault kind switched
// on.
struct BidSpec {
  // make_bid raises any value below 1 to 1.
  int pages = 30;
  bool planted_faults = true;
  // Seeds the filler-text generator and, offset by the picture number, each picture's pixels, so
  // equal specs give byte-identical bids.
  std::uint32_t seed = 1;
  // Raised to 1 when below 1; chapter count is pages divided by this, rounded up.
  int pages_per_chapter = kPagesPerChapter;
  // Body paragraphs in 黑体 小四 at 1.5 lines with space after: each breaks the baseline's body
  // font and paragraph rules, as a bid written to another house style does.
  bool off_baseline = false;
};

namespace detail {

// A small deterministic generator (a linear congruential one is enough for filler text).
class Lcg {
 public:
  // All arithmetic wraps modulo 2^32 because the state is 32-bit; the seed is scrambled before the
  // first step so small neighbouring seeds start far apart.
  explicit Lcg(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    // Drops the low 8 bits, whose periods are short in a power-of-two-modulus generator, leaving a
    // 24-bit result.
    return state_ >> 8;
  }
  // n must be nonzero; the small modulo bias does not matter for filler text.
  std::size_t below(std::size_t n) { return next() % n; }

 private:
  std::uint32_t state_;
};

// Every character in these phrases, 、 included, is three bytes in UTF-8, which the table cells'
// byte truncation relies on.
inline constexpr std::array<std::string_view, 24> kPhrases = {
    "本项目采用分层分级的建设思路",         "在充分调研用户需求的基础上",
    "系统总体架构遵循高内聚低耦合原则",     "数据交换平台实现各业务系统互联互通",
    "通过统一身份认证保障访问安全",         "项目实施分为需求分析、设计、开发、测试和上线五个阶段",
    "质量管理体系覆盖项目全生命周期",       "运维保障团队提供七乘二十四小时响应",
    "关键设备采用双机热备方式部署",         "网络安全等级保护按照第三级要求设计",
    "培训方案包括管理员培训和最终用户培训", "进度计划以里程碑节点进行控制",
    "针对可能出现的风险制定了应急预案",     "存储系统支持在线扩容和数据快照",
    "应用层采用微服务架构便于后续扩展",     "接口规范统一采用标准数据格式",
    "项目组成员均具有同类项目实施经验",     "售后服务期内免费提供软件升级",
    "文档资料按照档案管理要求整理移交",     "系统性能满足并发访问和响应时间要求",
    "施工现场严格执行安全文明施工规定",     "材料进场前进行复检并留存记录",
    "各专业之间的交叉作业统一协调安排",     "验收工作依据国家现行标准规范执行"};

// Neither text nor extra_props is escaped, so callers pass only text without XML special
// characters and already-formed run properties; xml:space="preserve" keeps leading and trailing
// spaces such as those in "第 ".
inline std::string xml_run(std::string_view text, std::string_view extra_props = {}) {
  std::string r = "<w:r>";
  if (!extra_props.empty()) {
    r += "<w:rPr>";
    r += extra_props;
    r += "</w:rPr>";
  }
  r += "<w:t xml:space=\"preserve\">";
  r += text;
  r += "</w:t></w:r>";
  return r;
}

// Joins `phrases` randomly chosen phrases: 6 phrases give 5 commas and one closing full stop.
inline std::string sentence(Lcg& random, int phrases) {
  std::string text;
  for (int i = 0; i < phrases; ++i) {
    text += kPhrases[random.below(kPhrases.size())];
    text += i + 1 == phrases ? "。" : "，";
  }
  return text;
}

// Off the baseline, a paragraph gets 12 pt (sz 24 half-points) 黑体, line="360" of 240 = 1.5 lines
// and 120 twips after; the first-line indent of 480 twips is two 12 pt characters, against 420 for
// two 10.5 pt characters in the baseline case.
inline std::string body_paragraph(Lcg& random, bool off_baseline = false) {
  if (off_baseline) {
    return "<w:p><w:pPr><w:spacing w:after=\"120\" w:line=\"360\" w:lineRule=\"auto\"/>"
           "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/></w:pPr>" +
           xml_run(sentence(random, 6),
                   "<w:rFonts w:ascii=\"黑体\" w:eastAsia=\"黑体\" w:hAnsi=\"黑体\"/>"
                   "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>") +
           "</w:p>";
  }
  return "<w:p><w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"420\"/></w:pPr>" +
         xml_run(sentence(random, 6)) + "</w:p>";
}

// Only levels 1 to 3 have matching styles in make_bid's styles part, where their outline levels 0
// to 2 make them headings.
inline std::string heading(int level, const std::string& title) {
  return "<w:p><w:pPr><w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/></w:pPr>" +
         xml_run(title) + "</w:p>";
}

inline std::string page_break() { return "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"; }

// Each call draws one random phrase per non-header cell, so adding tables shifts the text of every
// later paragraph.
inline std::string table(Lcg& random, int rows, int columns) {
  std::string t =
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
      "<w:jc w:val=\"center\"/><w:tblBorders>"
      "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
      "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
      "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
      "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
      "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
      "</w:tblBorders></w:tblPr><w:tblGrid>";
  for (int c = 0; c < columns; ++c) t += "<w:gridCol w:w=\"2000\"/>";
  t += "</w:tblGrid>";
  for (int r = 0; r < rows; ++r) {
    t += "<w:tr>";
    for (int c = 0; c < columns; ++c) {
      t += "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p>";
      t += xml_run(r == 0 ? "项目" + std::to_string(c + 1)
                          : std::string(kPhrases[random.below(kPhrases.size())]).substr(0, 18));
      t += "</w:p></w:tc>";
    }
    t += "</w:tr>";
  }
  t += "</w:tbl>";
  return t;
}

// rel_id must be the relationship make_bid registers for this picture on word/document.xml; id
// goes into both docPr and cNvPr, and each picture number is used once.
inline std::string picture_paragraph(int id, const std::string& rel_id, std::string_view name) {
  // Pixels become EMUs at 96 dpi: 320 × 9525 = 3,048,000 wide and 240 × 9525 = 2,286,000 high.
  const std::string cx = std::to_string(kPictureWidth * 9525);
  const std::string cy = std::to_string(kPictureHeight * 9525);
  const std::string n = std::to_string(id);
  return "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:drawing>"
         "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
         "<wp:extent cx=\"" +
         cx + "\" cy=\"" + cy +
         "\"/>"
         "<wp:docPr id=\"" +
         n + "\" name=\"图片 " + n +
         "\"/>"
         "<a:graphic>"
         "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
         "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
         n + "\" name=\"" + std::string(name) +
         "\"/>"
         "<pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
         rel_id +
         "\"/>"
         "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
         "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
         cx + "\" cy=\"" + cy +
         "\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
         "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// A complex field: begin, the TOC instruction, separate, the cached entry paragraphs a viewer
// shows before updating, then end in its own paragraph.
inline std::string toc_field(int chapters) {
  std::string toc = "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + xml_run("目  录") + "</w:p>";
  toc +=
      "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"1-3\" \\h \\z \\u "
      "</w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
      xml_run("第1章 项目概述\t1") + "</w:p>";
  for (int c = 2; c <= chapters; ++c) {
    toc += "<w:p>" +
           xml_run("第" + std::to_string(c) + "章 技术方案\t" +
                   std::to_string((c - 1) * kPagesPerChapter + 1)) +
           "</w:p>";
  }
  toc += "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
  return toc;
}

// One pixel of a picture: a smooth gradient, so the colour test sees real variation.
inline std::array<std::uint8_t, 3> pixel(int x, int y, bool colour, std::uint32_t seed) {
  // base is seed % 64, so pictures with different seeds shift the gradient; e.g. x = 160 and seed
  // 3 give g = 127 + 3 = 130.
  const int base = static_cast<int>(seed % 64);
  const auto g = static_cast<std::uint8_t>((x * 255 / kPictureWidth + base) % 256);
  if (!colour) return {g, g, g};
  // Red follows y, green x, and blue is green's complement, so a colour picture varies in hue and
  // not only in brightness.
  return {static_cast<std::uint8_t>((y * 255 / kPictureHeight + base) % 256), g,
          static_cast<std::uint8_t>(255 - g)};
}

// Big-endian, as PNG lengths, CRCs and IHDR sizes require: 320 is written as 00 00 01 40.
inline void put_be32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The CRC is computed over the chunk type and data together, never over the length, as the PNG
// format defines.
inline void png_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  put_be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                 static_cast<uInt>(body.size()))));
}

// Writes JPEG entropy-coded bits with 0xFF byte stuffing.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  // Emits the low `count` bits of `bits`, most significant first, completing a byte every eighth
  // bit.
  void put(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<std::uint8_t>((byte_ << 1) | ((bits >> i) & 1u));
      if (++filled_ == 8) flush_byte();
    }
  }
  void finish() {
    while (filled_ != 0) put(1, 1);
  }

 private:
  void flush_byte() {
    out_ += static_cast<char>(byte_);
    // A 0xFF inside entropy-coded data would read as a marker, so a 0x00 byte follows it.
    if (byte_ == 0xFF) out_ += '\0';
    byte_ = 0;
    filled_ = 0;
  }
  std::string& out_;
  std::uint8_t byte_ = 0;
  int filled_ = 0;
};

}  // namespace detail

// A PNG picture (8-bit RGB in colour, else 8-bit grey), zlib-compressed with unfiltered rows.
inline std::string png_picture(bool colour, std::uint32_t seed) {
  std::string raw;
  for (int y = 0; y < kPictureHeight; ++y) {
    // Each row starts with filter type 0 (none); a colour picture then takes 240 × (1 + 960) =
    // 230,640 raw bytes.
    raw += '\0';
    for (int x = 0; x < kPictureWidth; ++x) {
      const auto p = detail::pixel(x, y, colour, seed);
      if (colour) {
        raw += static_cast<char>(p[0]);
        raw += static_cast<char>(p[1]);
        raw += static_cast<char>(p[2]);
      } else {
        raw += static_cast<char>(p[0]);
      }
    }
  }
  // compress writes a zlib stream, the form IDAT data must take; packed_size comes back as the
  // real length, which the resize keeps.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(packed_size);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  detail::put_be32(header, kPictureWidth);
  detail::put_be32(header, kPictureHeight);
  // Bit depth 8, colour type 2 (RGB) or 0 (grey), then zero compression, filter and interlace
  // methods.
  header += '\x08';
  header += colour ? '\x02' : '\x00';
  header += std::string(3, '\0');
  detail::png_chunk(png, "IHDR", header);
  detail::png_chunk(png, "IDAT", packed);
  detail::png_chunk(png, "IEND", "");
  return png;
}

// A baseline JPEG picture (YCbCr 4:4:4 in colour, else one grey component). Each 8×8 block is
// coded by its mean alone (all AC coefficients zero), which keeps the writer small and still
// gives every decoder stage real data.
inline std::string jpeg_picture(bool colour, std::uint32_t seed) {
  const int components = colour ? 3 : 1;
  std::string jpeg = "\xFF\xD8";
  // APP0 JFIF.
  jpeg += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  // One quantisation table of 8s: the DC coefficient of a flat block then equals value - 128.
  jpeg += std::string("\xFF\xDB\x00\x43\x00", 5);
  // The 64 table entries; the byte before them in the header selects 8-bit precision and table 0.
  jpeg += std::string(64, '\x08');
  // Start of frame.
  jpeg += "\xFF\xC0";
  // Frame header length counts itself: 8 + 3 per component, so 17 in colour and 11 in grey.
  const int sof_length = 8 + 3 * components;
  jpeg += static_cast<char>(sof_length >> 8);
  jpeg += static_cast<char>(sof_length & 0xFF);
  jpeg += '\x08';
  jpeg += static_cast<char>(kPictureHeight >> 8);
  jpeg += static_cast<char>(kPictureHeight & 0xFF);
  jpeg += static_cast<char>(kPictureWidth >> 8);
  jpeg += static_cast<char>(kPictureWidth & 0xFF);
  jpeg += static_cast<char>(components);
  for (int c = 0; c < components; ++c) {
    jpeg += static_cast<char>(c + 1);
    // 0x11 is one-by-one sampling for every component (4:4:4), each using quantisation table 0.
    jpeg += '\x11';
    jpeg += '\0';
  }
  // The standard DC luminance table, and an AC table holding only EOB and ZRL.
  static constexpr std::array<std::uint8_t, 16> kDcBits = {0, 1, 5, 1, 1, 1, 1, 1,
                                                           1, 0, 0, 0, 0, 0, 0, 0};
  // Length 31 = 2 length bytes + 1 class/id byte + 16 counts + 12 symbols; class 0 (DC), table 0.
  jpeg += std::string("\xFF\xC4\x00\x1F\x00", 5);
  for (std::uint8_t b : kDcBits) jpeg += static_cast<char>(b);
  for (int v = 0; v < 12; ++v) jpeg += static_cast<char>(v);
  // Class 1 (AC), table 0: two codes of length 2, which the canonical order makes 00 for EOB
  // (0x00) and 01 for ZRL (0xF0).
  jpeg += std::string("\xFF\xC4\x00\x15\x10", 5);
  jpeg += std::string("\x00\x02", 2) + std::string(14, '\0');
  jpeg += std::string("\x00\xF0", 2);
  // Start of scan.
  jpeg += "\xFF\xDA";
  const int sos_length = 6 + 2 * components;
  jpeg += static_cast<char>(sos_length >> 8);
  jpeg += static_cast<char>(sos_length & 0xFF);
  jpeg += static_cast<char>(components);
  for (int c = 0; c < components; ++c) {
    jpeg += static_cast<char>(c + 1);
    jpeg += '\0';
  }
  // Spectral selection 0 to 63 and successive approximation 0, the fixed values of a baseline
  // scan.
  jpeg += std::string("\x00\x3F\x00", 3);

  // Canonical codes of the DC table: category → (code, length).
  std::array<std::uint32_t, 12> dc_code{};
  std::array<int, 12> dc_length{};
  {
    std::uint32_t code = 0;
    int symbol = 0;
    // Canonical assignment: codes of one length count up, then the code shifts left for the next
    // length; category 0 gets 00, categories 1 to 5 get 010 to 110, category 6 gets 1110.
    for (int length = 1; length <= 16; ++length) {
      for (int i = 0; i < kDcBits[length - 1]; ++i) {
        dc_code[symbol] = code++;
        dc_length[symbol] = length;
        ++symbol;
      }
      code <<= 1;
    }
  }
  detail::BitWriter bits(jpeg);
  // DC values are coded as differences from the previous block of the same component, starting
  // from 0 as at the start of a scan.
  std::array<int, 3> previous{};
  // Each block is one MCU, holding one DC and EOB per component in component order, since every
  // component is sampled one by one.
  for (int by = 0; by < kPictureHeight / 8; ++by) {
    for (int bx = 0; bx < kPictureWidth / 8; ++bx) {
      std::array<double, 3> mean{};
      for (int y = by * 8; y < by * 8 + 8; ++y) {
        for (int x = bx * 8; x < bx * 8 + 8; ++x) {
          const auto p = detail::pixel(x, y, colour, seed);
          // JFIF's RGB to YCbCr conversion, summed over the block's 64 pixels; in grey only Y is
          // coded, and it equals the grey value.
          mean[0] += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
          mean[1] += -0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2] + 128.0;
          mean[2] += 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2] + 128.0;
        }
      }
      for (int c = 0; c < components; ++c) {
        // Averages the 64 pixels, rounds and shifts by 128; with every quantiser 8 this is the
        // quantised DC of a flat block, e.g. a mean Y of 200 gives 72.
        int value = static_cast<int>(mean[c] / 64.0 + 0.5) - 128;
        if (value < -128) value = -128;
        if (value > 127) value = 127;
        const int diff = value - previous[c];
        previous[c] = value;
        int magnitude = diff < 0 ? -diff : diff;
        int category = 0;
        // The category is the bit length of |diff|; since values stay in −128..127, diffs stay
        // within ±255 and categories within 0..8, inside the table's 12.
        while (magnitude != 0) {
          ++category;
          magnitude >>= 1;
        }
        bits.put(dc_code[category], dc_length[category]);
        if (category != 0) {
          // Negative differences are sent as diff − 1 in `category` bits: diff −3 has category 2
          // and sends 00, diff 3 sends 11.
          const int extra = diff < 0 ? diff - 1 : diff;
          bits.put(static_cast<std::uint32_t>(extra) & ((1u << category) - 1u), category);
        }
        bits.put(0, 2);  // EOB: code 00 of the AC table
      }
    }
  }
  bits.finish();
  jpeg += "\xFF\xD9";
  return jpeg;
}

// The whole bid as a builder, ready for bytes() or write().
inline testdocx::DocxBuilder make_bid(const BidSpec& spec) {
  using detail::xml_run;
  // Every random draw below comes from this one generator in document order, so the body and
  // tables depend on the order the pieces are built.
  detail::Lcg random(spec.seed);
  testdocx::DocxBuilder doc;
  const int pages = spec.pages < 1 ? 1 : spec.pages;
  const int per_chapter = spec.pages_per_chapter < 1 ? 1 : spec.pages_per_chapter;
  // Rounds up: 100 pages at 10 per chapter give 10 chapters, 450 at 3 give 150.
  const int chapters = (pages + per_chapter - 1) / per_chapter;

  std::string body;
  body.reserve(static_cast<std::size_t>(pages) * 6000);
  // Cover.
  body += "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + xml_run("某某信息化建设项目") + "</w:p>";
  body += "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + xml_run("技术标") + "</w:p>";
  body += detail::page_break();
  body += detail::toc_field(chapters);
  body += detail::page_break();

  int picture = 0;
  for (int page = 0; page < pages; ++page) {
    if (page % per_chapter == 0) {
      // Every chapter after the first starts on a new page.
      if (page != 0) body += detail::page_break();
      const int chapter = page / per_chapter + 1;
      body += detail::heading(1, "第" + std::to_string(chapter) + "章 技术方案");
    }
    if (page % kPagesPerSection == 0) {
      const int chapter = page / per_chapter + 1;
      // The section number is counted within the chapter from the page's position in it: page 3
      // with 10 pages per chapter gets 1.2.
      const int section = page % per_chapter / kPagesPerSection + 1;
      body +=
          detail::heading(2, std::to_string(chapter) + "." + std::to_string(section) + " 实施方案");
    }
    body += detail::heading(3, "（" + std::to_string(page % kPagesPerSection + 1) + "）具体措施");
    for (int p = 0; p < kParagraphsPerPage; ++p) {
      body += detail::body_paragraph(random, spec.off_baseline);
    }

    if (page % kTablePeriod == kTablePeriod - 1) body += detail::table(random, 5, 4);
    if (page % kPicturePeriod == kPicturePeriod - 1) {
      ++picture;
      // Pictures cycle through all four kinds: 1 colour PNG, 2 grey JPEG, 3 colour JPEG, 4 grey
      // PNG, then again.
      const bool colour = picture % 2 == 1;
      const bool is_png = picture % 4 < 2;
      const std::string name = "image" + std::to_string(picture) + (is_png ? ".png" : ".jpeg");
      const std::string rel_id = "rIdImg" + std::to_string(picture);
      doc.part("word/media/" + name, is_png ? png_picture(colour, spec.seed + picture)
                                            : jpeg_picture(colour, spec.seed + picture));
      // The target is relative to word/, where media/ lives, and rel_id ties this entry to the
      // r:embed in the picture paragraph.
      doc.relationship("word/document.xml", rel_id,
                       "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
                       "media/" + name);
      body += detail::picture_paragraph(picture, rel_id, name);
      body += "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" +
              xml_run("图" + std::to_string(picture) + " 系统示意图") + "</w:p>";
    }
    // Faults land on pages 12, 37, 62, 87 …, and page / 25 % 4 walks the four kinds in turn, so
    // 100 pages plant each kind once.
    if (spec.planted_faults && page % kFaultPeriod == kFaultPeriod / 2) {
      switch (page / kFaultPeriod % 4) {
        case 0:
          body +=
              "<w:p>" + xml_run("本方案由" + std::string(kPlantedCompany) + "编制。") + "</w:p>";
          break;
        case 1:
          body += "<w:p>" + xml_run("联系电话：" + std::string(kPlantedPhone)) + "</w:p>";
          break;
        case 2:
          body += "<w:p>" + xml_run("重点说明：") +
                  xml_run("本段文字为红色。", "<w:color w:val=\"FF0000\"/>") + "</w:p>";
          break;
        default:
          body += "<w:p>" +
                  xml_run("本段使用了楷体。",
                          "<w:rFonts w:ascii=\"楷体\" w:eastAsia=\"楷体\" "
                          "w:hAnsi=\"楷体\"/>") +
                  "</w:p>";
          break;
      }
    }
  }
  // 11906 × 16838 twips is A4, with 1417-twip margins all round.
  body +=
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHeader1\"/>"
      "<w:footerReference w:type=\"default\" r:id=\"rIdFooter1\"/>"
      "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1417\" w:left=\"1417\" "
      "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/><w:cols w:space=\"425\"/>"
      "</w:sectPr>";
  doc.body(std::move(body));

  // The document default is 21 half-points, 10.5 pt (五号), at single spacing with no space before
  // or after, so the baseline body paragraphs carry no size or spacing of their own.
  doc.styles(
      std::string("<w:styles xmlns:w=\"") + testdocx::kW +
      "\">"
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
      "w:eastAsia=\"宋体\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"21\"/>"
      "<w:szCs w:val=\"21\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
      "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
      "</w:pPr></w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
      "<w:name w:val=\"Normal\"/>"
      "<w:pPr><w:jc w:val=\"both\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
      "<w:basedOn w:val=\"Normal\"/>"
      "<w:pPr><w:keepNext/><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
      "<w:basedOn w:val=\"Normal\"/>"
      "<w:pPr><w:keepNext/><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"heading 3\"/>"
      "<w:basedOn w:val=\"Normal\"/>"
      "<w:pPr><w:keepNext/><w:outlineLvl w:val=\"2\"/></w:pPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/></w:style>"
      "</w:styles>");
  doc.header(testdocx::wrap_w(
      "w:hdr", "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + xml_run("技术标") + "</w:p>"));
  // A PAGE field between 第 and 页, with 1 as its cached result.
  doc.footer(testdocx::wrap_w(
      "w:ftr", "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + xml_run("第 ") +
                   "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                   "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
                   "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
                   xml_run("1") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + xml_run(" 页") +
                   "</w:p>"));
  doc.core_props(
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
      "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:creator>张工</dc:creator><cp:lastModifiedBy>张工</cp:lastModifiedBy>"
      "</cp:coreProperties>");
  return doc;
}

}  // namespace velqor::bidgen
