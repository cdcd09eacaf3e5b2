// Turning part bytes into UTF-8 text: byte-order marks, the declared encoding label looked up by
// the WHATWG Encoding Standard's table, own UTF-8/UTF-16/windows-1252 decoders and ICU for the
// other legacy encodings.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>

#include "text/pystr.h"
#include "text/text_case.h"
#include "xml/xml.h"
#include "xml/xml_impl.h"

namespace velqor {

namespace {

using xml_detail::append_utf8;
using xml_detail::kInvalidBytes;

// Each row pairs one lower-case label with the canonical encoding name it stands for. Many rows
// share one encoding, and whatwg_encoding_for_label compares a trimmed, lower-cased label against
// the label column, row by row.
struct LabelEntry {
  std::string_view label;
  std::string_view encoding;
};

// The WHATWG Encoding Standard's labels (lower case) and the encodings they name.
constexpr LabelEntry kLabels[] = {
    // UTF-8
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    // Legacy single-byte encodings
    {"866", "IBM866"},
    {"cp866", "IBM866"},
    {"csibm866", "IBM866"},
    {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso88592", "ISO-8859-2"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"l2", "ISO-8859-2"},
    {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso88593", "ISO-8859-3"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"l3", "ISO-8859-3"},
    {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso88594", "ISO-8859-4"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"l4", "ISO-8859-4"},
    {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"cyrillic", "ISO-8859-5"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"},
    {"asmo-708", "ISO-8859-6"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso88597", "ISO-8859-7"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso88598", "ISO-8859-8"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"},
    {"iso-8859-8-i", "ISO-8859-8-I"},
    {"logical", "ISO-8859-8-I"},
    {"csisolatin6", "ISO-8859-10"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso885910", "ISO-8859-10"},
    {"l6", "ISO-8859-10"},
    {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"},
    {"iso_8859-15", "ISO-8859-15"},
    {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"csmacintosh", "macintosh"},
    {"mac", "macintosh"},
    {"macintosh", "macintosh"},
    {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"},
    {"iso-8859-11", "windows-874"},
    {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"},
    {"tis-620", "windows-874"},
    {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"},
    {"windows-1250", "windows-1250"},
    {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"windows-1251", "windows-1251"},
    {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"windows-1253", "windows-1253"},
    {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"csisolatin5", "windows-1254"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"},
    {"iso8859-9", "windows-1254"},
    {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"l5", "windows-1254"},
    {"latin5", "windows-1254"},
    {"windows-1254", "windows-1254"},
    {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"windows-1255", "windows-1255"},
    {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"windows-1256", "windows-1256"},
    {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"windows-1257", "windows-1257"},
    {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"windows-1258", "windows-1258"},
    {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    // Legacy multi-byte Chinese
    {"chinese", "GBK"},
    {"csgb2312", "GBK"},
    {"csiso58gb231280", "GBK"},
    {"gb2312", "GBK"},
    {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"},
    {"gbk", "GBK"},
    {"iso-ir-58", "GBK"},
    {"x-gbk", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"},
    {"big5-hkscs", "Big5"},
    {"cn-big5", "Big5"},
    {"csbig5", "Big5"},
    {"x-x-big5", "Big5"},
    // Legacy multi-byte Japanese
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"euc-jp", "EUC-JP"},
    {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "Shift_JIS"},
    {"ms932", "Shift_JIS"},
    {"ms_kanji", "Shift_JIS"},
    {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"},
    {"x-sjis", "Shift_JIS"},
    // Legacy multi-byte Korean
    {"cseuckr", "EUC-KR"},
    {"csksc56011987", "EUC-KR"},
    {"euc-kr", "EUC-KR"},
    {"iso-ir-149", "EUC-KR"},
    {"korean", "EUC-KR"},
    {"ks_c_5601-1987", "EUC-KR"},
    {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"},
    {"windows-949", "EUC-KR"},
    // Legacy miscellaneous
    {"csiso2022kr", "replacement"},
    {"hz-gb-2312", "replacement"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-kr", "replacement"},
    {"replacement", "replacement"},
    {"unicodefffe", "UTF-16BE"},
    {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"},
    {"utf-16", "UTF-16LE"},
    {"utf-16le", "UTF-16LE"},
    {"x-user-defined", "x-user-defined"},
};

// ICU converters standing in for the standard's decoders, first available one wins.
struct IcuName {
  // The canonical encoding name as it appears in the second column of kLabels; decode_with_icu
  // matches it exactly, case included.
  std::string_view encoding;
  // Up to two ICU converter names, tried in order; a null slot means there is no alternative and
  // is skipped.
  std::array<const char*, 2> converters;
};
// Encodings that decode_as handles itself (UTF-8, UTF-16LE/BE, windows-1252, ISO-8859-16,
// x-user-defined, replacement) are absent here. A label whose encoding is neither handled there
// nor listed here fails as an unsupported encoding.
constexpr IcuName kIcuNames[] = {
    {"IBM866", {"ibm-866_P100-1995", "IBM866"}},
    {"ISO-8859-2", {"ISO-8859-2", nullptr}},
    {"ISO-8859-3", {"ISO-8859-3", nullptr}},
    {"ISO-8859-4", {"ISO-8859-4", nullptr}},
    {"ISO-8859-5", {"ISO-8859-5", nullptr}},
    {"ISO-8859-6", {"ISO-8859-6", nullptr}},
    {"ISO-8859-7", {"ISO-8859-7", nullptr}},
    {"ISO-8859-8", {"ISO-8859-8", nullptr}},
    {"ISO-8859-8-I", {"ISO-8859-8", nullptr}},
    {"ISO-8859-10", {"ISO-8859-10", "iso-8859_10-1998"}},
    {"ISO-8859-13", {"ISO-8859-13", nullptr}},
    {"ISO-8859-14", {"ISO-8859-14", "iso-8859_14-1998"}},
    {"ISO-8859-15", {"ISO-8859-15", nullptr}},
    {"KOI8-R", {"KOI8-R", nullptr}},
    {"KOI8-U", {"KOI8-U", "ibm-1168_P100-2002"}},
    {"macintosh", {"macintosh", "macos-0_2-10.2"}},
    {"windows-874", {"windows-874", "windows-874-2000"}},
    {"windows-1250", {"windows-1250", nullptr}},
    {"windows-1251", {"windows-1251", nullptr}},
    {"windows-1253", {"windows-1253", nullptr}},
    {"windows-1254", {"windows-1254", nullptr}},
    {"windows-1255", {"windows-1255", nullptr}},
    {"windows-1256", {"windows-1256", nullptr}},
    {"windows-1257", {"windows-1257", nullptr}},
    {"windows-1258", {"windows-1258", nullptr}},
    {"x-mac-cyrillic", {"x-mac-cyrillic", "macos-7_3-10.2"}},
    // GBK is read with the gb18030 decoder, as the standard does.
    {"GBK", {"gb18030", nullptr}},
    {"gb18030", {"gb18030", nullptr}},
    {"Big5", {"Big5-HKSCS", "Big5"}},
    {"EUC-JP", {"EUC-JP", nullptr}},
    {"ISO-2022-JP", {"ISO-2022-JP", nullptr}},
    {"Shift_JIS", {"windows-31j", "Shift_JIS"}},
    {"EUC-KR", {"windows-949", "EUC-KR"}},
};

// windows-1252 bytes 0x80-0x9F; the rest is Latin-1. The standard maps the five bytes Windows
// leaves undefined to the C1 controls of the same value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ISO-8859-16 bytes 0xA0-0xFF (the ICU data on some systems lacks this converter).
constexpr std::array<char16_t, 96> kIso8859_16High = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// Decodes UTF-16 code units into UTF-8. It fails with kInvalidBytes on an odd byte count, on a
// lead surrogate without a following trail, or on a trail standing alone. The caller has already
// removed any byte-order mark.
Result<std::string> decode_utf16(std::string_view bytes, bool big_endian) {
  if (bytes.size() % 2 != 0) return fail(std::string(kInvalidBytes));
  std::string out;
  // Each 2-byte unit yields at most 3 UTF-8 bytes, so one and a half times the input size covers
  // the worst case; a surrogate pair's 4 input bytes yield only 4.
  out.reserve(bytes.size() + bytes.size() / 2);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // Assembles the unit at byte offset i: for big-endian input the bytes FE FF read as 0xFEFF, and
  // for little-endian input FF FE reads as 0xFEFF too.
  auto unit = [&](std::size_t i) -> std::uint32_t {
    return big_endian ? (static_cast<std::uint32_t>(b[i]) << 8) | b[i + 1]
                      : (static_cast<std::uint32_t>(b[i + 1]) << 8) | b[i];
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A lead in the last unit has no trail to pair with: with 4 bytes and i = 2, i + 2 equals
      // the size and the input fails.
      if (i + 2 >= bytes.size()) return fail(std::string(kInvalidBytes));
      std::uint32_t t = unit(i + 2);
      if (t < 0xDC00 || t > 0xDFFF) return fail(std::string(kInvalidBytes));
      // Worked example: lead 0xD83D and trail 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (t - 0xDC00));
      // Steps over the trail unit; the loop's own += 2 then moves past the whole pair.
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return fail(std::string(kInvalidBytes));
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

// ASCII is copied as is, 0x80-0x9F goes through kWindows1252High, and 0xA0-0xFF equals its code
// point, so 0xE9 becomes U+00E9, written as two bytes. No byte is rejected, so this decoder never
// fails.
std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  // The reservation only estimates the growth; the string still grows on its own if more high
  // bytes occur.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else if (c < 0xA0)
      append_utf8(out, kWindows1252High[c - 0x80]);
    else
      append_utf8(out, c);
  }
  return out;
}

// Only 0xA0-0xFF differ from Latin-1 here; every lower byte, the 0x80-0x9F range included, is its
// own code point. Like windows-1252, it accepts every byte.
std::string decode_iso_8859_16(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0xA0)
      append_utf8(out, c);
    else
      append_utf8(out, kIso8859_16High[c - 0xA0]);
  }
  return out;
}

// ASCII bytes pass through. Byte 0x80 becomes U+F780 and 0xFF becomes U+F7FF, each three UTF-8
// bytes, which is why three bytes per input byte are reserved.
std::string decode_x_user_defined(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else
      append_utf8(out, 0xF780u + c - 0x80u);
  }
  return out;
}

// Read by to_unicode_callback on each conversion error; decode_with_icu fills it in before
// installing the callback.
struct CallbackContext {
  bool euro_for_0x80 = false;
};

// Stops the conversion on malformed input, except that gbk and gb18030 read the single byte
// 0x80 as the euro sign, which ICU's converter refuses.
void to_unicode_callback(const void* context, UConverterToUnicodeArgs* args, const char* units,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  // Other reasons carry no bad input and are left alone. For the three error reasons, leaving *err
  // as ICU set it makes ucnv_toUnicode stop with a failure, which decode_with_icu reports as
  // kInvalidBytes.
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* ctx = static_cast<const CallbackContext*>(context);
  // Only a lone 0x80 is accepted, and only for GBK and gb18030; every other malformed or
  // unassigned sequence keeps its error.
  if (ctx->euro_for_0x80 && length == 1 && static_cast<unsigned char>(units[0]) == 0x80) {
    *err = U_ZERO_ERROR;
    const UChar euro = 0x20AC;
    ucnv_cbToUWriteUChars(args, &euro, 1, 0, err);
  }
}

// Deleter for the unique_ptr holding the converter, so each return path out of decode_with_icu
// closes it.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Finds the encoding's converter names, opens the first one the ICU data provides, converts in
// buffer-sized chunks and turns the UTF-16 result into UTF-8. An unknown encoding or no openable
// converter yields the unsupported-encoding message with the label as written; malformed input
// yields kInvalidBytes.
Result<std::string> decode_with_icu(std::string_view bytes, std::string_view encoding,
                                    std::string_view label) {
  const IcuName* entry = nullptr;
  for (const IcuName& n : kIcuNames)
    if (n.encoding == encoding) entry = &n;
  std::unique_ptr<UConverter, ConverterCloser> conv;
  // With no table entry the loop runs over two null names, so conv stays empty and the check after
  // the loop fails.
  for (const char* name : entry ? entry->converters : std::array<const char*, 2>{}) {
    if (!name) continue;
    UErrorCode st = U_ZERO_ERROR;
    conv.reset(ucnv_open(name, &st));
    // Both the status and the pointer are checked; on failure the converter is dropped before the
    // next name is tried.
    if (U_SUCCESS(st) && conv) break;
    conv.reset();
  }
  if (!conv) return fail(std::string(xml_detail::kUnsupportedEncoding) + std::string(label));

  CallbackContext ctx;
  // Only GBK and gb18030 get the euro rule; for other encodings the callback leaves every error in
  // place.
  ctx.euro_for_0x80 = encoding == "GBK" || encoding == "gb18030";
  UErrorCode st = U_ZERO_ERROR;
  ucnv_setToUCallBack(conv.get(), to_unicode_callback, &ctx, nullptr, nullptr, &st);
  if (U_FAILURE(st)) return fail(std::string(kInvalidBytes));

  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  // Output passes through a fixed buffer of 16384 UTF-16 units; longer input takes several rounds
  // of the loop below.
  std::array<UChar, 16384> buf;
  const char* src = bytes.data();
  const char* src_end = bytes.data() + bytes.size();
  // A lead surrogate at the end of one buffer fill waits here for its trail, which may come first
  // in the next fill.
  std::uint32_t pending_lead = 0;
  for (;;) {
    UChar* dst = buf.data();
    st = U_ZERO_ERROR;
    // Flush is true on every call because the whole input is given at once. ICU advances src and
    // dst, and reports U_BUFFER_OVERFLOW_ERROR when the buffer filled before the input ran out.
    ucnv_toUnicode(conv.get(), &dst, buf.data() + buf.size(), &src, src_end, nullptr, true, &st);
    for (UChar* q = buf.data(); q < dst; ++q) {
      std::uint32_t u = *q;
      if (pending_lead) {
        if (u < 0xDC00 || u > 0xDFFF) return fail(std::string(kInvalidBytes));
        append_utf8(out, 0x10000 + ((pending_lead - 0xD800) << 10) + (u - 0xDC00));
        pending_lead = 0;
      } else if (u >= 0xD800 && u <= 0xDBFF) {
        pending_lead = u;
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        return fail(std::string(kInvalidBytes));
      } else {
        append_utf8(out, u);
      }
    }
    // The buffer was drained above, so calling again continues where src stopped.
    if (st == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(st)) return fail(std::string(kInvalidBytes));
    break;
  }
  // Input whose last unit is a lead surrogate leaves it unpaired and fails.
  if (pending_lead) return fail(std::string(kInvalidBytes));
  return out;
}

// Dispatches by canonical encoding name: UTF-8 is validated and copied, five encodings have
// decoders in this file, and all others go to ICU. The label is passed on only for ICU's
// unsupported-encoding message.
Result<std::string> decode_as(std::string_view bytes, std::string_view encoding,
                              std::string_view label) {
  if (encoding == "UTF-8") {
    if (!is_valid_utf8(bytes)) return fail(std::string(kInvalidBytes));
    return std::string(bytes);
  }
  if (encoding == "UTF-16LE") return decode_utf16(bytes, false);
  if (encoding == "UTF-16BE") return decode_utf16(bytes, true);
  if (encoding == "windows-1252") return decode_windows_1252(bytes);
  if (encoding == "x-user-defined") return decode_x_user_defined(bytes);
  if (encoding == "ISO-8859-16") return decode_iso_8859_16(bytes);
  // The replacement encoding turns any non-empty input into a failure; only empty input decodes,
  // to empty text.
  if (encoding == "replacement") {
    if (!bytes.empty()) return fail(std::string(kInvalidBytes));
    return std::string();
  }
  return decode_with_icu(bytes, encoding, label);
}

// Only the five ASCII white-space bytes that the label lookup trims; a non-breaking space or other
// Unicode space stays part of the label.
bool is_ascii_ws(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Matches only "utf8" and "utf-8" in any case, untrimmed. Other UTF-8 labels such as
// "unicode-1-1-utf-8" take the decode_labelled path, which copies the text and rewrites its
// declaration.
bool is_utf8_label(std::string_view label) {
  const std::string lower = ascii_lower(label);
  return lower == "utf8" || lower == "utf-8";
}

// Index of the first code point at or after i that is not Unicode white space.
std::size_t skip_white_space(std::string_view s, std::size_t i) {
  // Trims the suffix starting at i and measures what is left: for s = "a  =" and i = 1, the
  // trimmed suffix "=" has size 1, so 4 - 1 = 3 is returned, the index of "=".
  return s.size() - trim_leading_white_space(s.substr(i)).size();
}

// Looks the declared label up, decodes the bytes by its encoding, then rewrites the declaration so
// that it names UTF-8, matching the text's new encoding.
Result<std::string> decode_labelled(std::string_view bytes, std::string_view label) {
  std::optional<std::string_view> encoding = whatwg_encoding_for_label(label);
  // The message uses the label as written, with its surrounding spaces and case kept.
  if (!encoding) return fail("Unsupported encoding " + std::string(label));
  Result<std::string> text = decode_as(bytes, *encoding, label);
  if (!text) return text;
  // replace_xml_encoding reads the label again from the decoded text; without an exact
  // encoding="label" match the text keeps its old label.
  return replace_xml_encoding(*text);
}

}  // namespace

// Trims ASCII white space, rejects labels over 32 bytes before any copy, lower-cases, then scans
// kLabels linearly. " Latin1 " becomes "latin1" and maps to windows-1252.
std::optional<std::string_view> whatwg_encoding_for_label(std::string_view label) {
  while (!label.empty() && is_ascii_ws(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_ws(label.back())) label.remove_suffix(1);
  if (label.size() > 32) return std::nullopt;
  const std::string lower = ascii_lower(label);
  for (const LabelEntry& e : kLabels)
    if (e.label == lower) return e.encoding;
  return std::nullopt;
}

// The declaration must begin at byte 0 and close within the first 200 bytes; anything else,
// including a declaration after a byte-order mark, gives none.
std::optional<std::string_view> read_xml_encoding(std::string_view bytes) {
  std::string_view head = bytes.substr(0, kXmlDeclarationHeadBytes);
  // A head that is not valid UTF-8, because byte 200 cuts a sequence short or the head holds
  // legacy bytes, is cut to its leading ASCII bytes. The declaration of a legacy-encoded part is
  // still found this way when it is written in ASCII.
  if (!is_valid_utf8(head)) {
    std::size_t k = 0;
    while (k < head.size() && static_cast<unsigned char>(head[k]) < 0x80) ++k;
    head = head.substr(0, k);
  }
  // The size check keeps substr from comparing a shorter head, and "<?xml" must match case for
  // case.
  if (head.size() <= 4 || head.substr(0, 5) != "<?xml") return std::nullopt;
  std::size_t close = head.find("?>", 5);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view decl = head.substr(5, close - 5);
  // The first "encoding" in the declaration is taken, wherever it occurs.
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  // Skips past the 8 letters of "encoding". White space is allowed on both sides of "=", so
  // encoding = 'gbk' yields gbk.
  std::size_t i = skip_white_space(decl, at + 8);
  if (i >= decl.size() || decl[i] != '=') return std::nullopt;
  i = skip_white_space(decl, i + 1);
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return std::nullopt;
  char quote = decl[i];
  // The value runs to the matching quote, and an unclosed value gives none. The returned view
  // points into bytes.
  std::size_t end = decl.find(quote, i + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return decl.substr(i + 1, end - i - 1);
}

// Returns a copy of the text in which the first exact encoding="label" or encoding='label' in the
// declaration becomes encoding="UTF-8". With spaces around "=", as in encoding = "gbk", no pattern
// matches and the text comes back unchanged.
std::string replace_xml_encoding(std::string_view text) {
  std::optional<std::string_view> label = read_xml_encoding(text);
  if (!label) return std::string(text);
  // Only the declaration is searched: the body may quote encoding="..." as ordinary text.
  std::size_t close = text.find("?>", 5);
  if (close == std::string_view::npos) return std::string(text);
  // The search window ends just past "?>", so a match in the body is never replaced.
  std::string_view decl = text.substr(0, close + 2);
  // The double-quoted form is tried first; a declaration using single quotes falls to the second
  // pattern.
  std::string pattern = "encoding=\"" + std::string(*label) + "\"";
  std::size_t at = decl.find(pattern);
  if (at == std::string_view::npos) {
    pattern = "encoding='" + std::string(*label) + "'";
    at = decl.find(pattern);
  }
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  // Only the attribute changes, always written with double quotes; the bytes before and after it
  // are copied unchanged.
  out.reserve(text.size() + 8);
  out.append(text.substr(0, at));
  out.append("encoding=\"UTF-8\"");
  out.append(text.substr(at + pattern.size()));
  return out;
}

namespace {

// U+FEFF in UTF-8: a byte-order mark, when the text starts with it.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Without every byte-order mark at the start: a part saved with two would otherwise keep one in
// its text, and a copy written from that text would hold a mark before its declaration, which
// makes it ill-formed.
std::string_view without_leading_boms(std::string_view text) {
  while (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  // Returns a view into the same bytes; input made only of marks gives an empty view.
  return text;
}

// Decoding is chosen in a fixed order: a UTF-8 byte-order mark, then a UTF-16 mark, then the
// declared label, so a mark overrides any declared encoding. Only UTF-8 input comes back as a view
// of bytes; the other paths return owned text.
Result<DecodedXml> decode_unchecked(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) {
    std::string_view rest = without_leading_boms(bytes);
    if (!is_valid_utf8(rest)) return fail(std::string(kInvalidBytes));
    // The view starts after the marks, which decode_xml_bytes_owned relies on to know how many
    // bytes to drop. The declaration stays as written, whatever encoding it names.
    return DecodedXml::view_of(rest);
  }
  // FF FE marks little-endian and FE FF big-endian, so a first byte of 0xFE selects big-endian.
  if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
    Result<std::string> text = decode_utf16(bytes.substr(2), bytes[0] == '\xFE');
    if (!text) return fail(text.error());
    // A second mark after the first decodes to the UTF-8 form of U+FEFF and is stripped too. The
    // declaration is then rewritten, since the text is no longer UTF-16.
    return DecodedXml::owning(replace_xml_encoding(without_leading_boms(*text)));
  }
  std::optional<std::string_view> label = read_xml_encoding(bytes);
  // With no declaration, no encoding in it, or a UTF-8 label, the bytes must already be valid
  // UTF-8 and are returned as a view without copying.
  if (!label || is_utf8_label(*label)) {
    if (!is_valid_utf8(bytes)) return fail(std::string(kInvalidBytes));
    return DecodedXml::view_of(bytes);
  }
  Result<std::string> text = decode_labelled(bytes, *label);
  if (!text) return fail(text.error());
  return DecodedXml::owning(std::move(*text));
}

}  // namespace

Result<DecodedXml> decode_xml_bytes(std::string_view bytes) {
  // Running out of memory throws std::bad_alloc, as the parse does: it is no fault of the bytes.
  return decode_unchecked(bytes);
}

// Runs the same decoding over a view of the string; a view result can only point into bytes, so
// the string itself is returned with the mark bytes erased instead of copied.
Result<std::string> decode_xml_bytes_owned(std::string bytes) {
  Result<DecodedXml> d = decode_xml_bytes(bytes);
  if (!d) return fail(d.error());
  // Transcoded or rewritten text is moved out of the DecodedXml, and the input string is dropped.
  if (!d->is_view()) return std::move(*d).take();
  // UTF-8: hand the input back, without its byte-order mark if it had one.
  std::size_t skip = static_cast<std::size_t>(d->text().data() - bytes.data());
  if (skip) bytes.erase(0, skip);
  return bytes;
}

}  // namespace velqor
