// Agreement with Python 3 itself: tables written once by data/generate_golden.py.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/numbers.h"
#include "text/pystr.h"

namespace velqor {
namespace {

// Reads a tab-separated table from the test data folder, one vector of cells per line. A missing
// file fails both checks but still returns an empty table. A trailing tab gives no empty last
// cell, because getline stops at the end of the line; the row-size assertions then catch it.
std::vector<std::vector<std::string>> read_table(const std::string& name) {
  std::ifstream in(std::string(VELQOR_TEST_DATA_DIR) + "/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  EXPECT_FALSE(rows.empty()) << name;
  return rows;
}

// Turns pairs of hex digits into bytes, so any bytes can sit in a cell, including ill-formed UTF-8
// and tabs. A lone dash stands for the empty string, and an odd last digit is ignored.
std::string unhex(const std::string& h) {
  if (h == "-") return {};
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    unsigned v = 0;
    std::from_chars(h.data() + i, h.data() + i + 2, v, 16);
    out.push_back(static_cast<char>(v));
  }
  return out;
}

double from_bits(const std::string& h) {
  std::uint64_t v = 0;
  std::from_chars(h.data(), h.data() + h.size(), v, 16);
  return std::bit_cast<double>(v);
}

// Writes the bit pattern of a double as 16 lowercase hex digits, padded on the left: 5e-324 has
// bits 1, so it becomes fifteen zeros and a 1.
std::string to_bits(double d) {
  char buf[17];
  auto r = std::to_chars(buf, buf + sizeof buf, std::bit_cast<std::uint64_t>(d), 16);
  std::string s(buf, r.ptr);
  return std::string(16 - s.size(), '0') + s;
}

TEST(GoldenTest, StripMatchesPython) {
  for (const auto& row : read_table("strip.tsv")) {
    ASSERT_EQ(row.size(), 4u);
    const std::string text = unhex(row[0]);
    EXPECT_EQ(py_strip(text), unhex(row[1])) << row[0];
    EXPECT_EQ(py_lstrip(text), unhex(row[2])) << row[0];
    EXPECT_EQ(py_rstrip(text), unhex(row[3])) << row[0];
    // A text is blank exactly when its stripped column is the dash, that is, when nothing is left
    // after stripping.
    EXPECT_EQ(py_is_blank(text), row[1] == "-") << row[0];
  }
}

TEST(GoldenTest, FloatMatchesPython) {
  for (const auto& row : read_table("float.tsv")) {
    ASSERT_EQ(row.size(), 2u);
    const auto got = py_float(unhex(row[0]));
    if (row[1] == "none") {
      // The message dereferences got only when this check fails, which is when it holds a value.
      EXPECT_FALSE(got.has_value()) << row[0] << " gave " << *got;
    } else if (row[1] == "nan") {
      ASSERT_TRUE(got.has_value()) << row[0];
      EXPECT_TRUE(std::isnan(*got)) << row[0];
    } else {
      ASSERT_TRUE(got.has_value()) << row[0];
      // Compared bit for bit, so 0.0 and -0.0 are told apart, which EXPECT_EQ on doubles would not
      // do.
      EXPECT_EQ(to_bits(*got), row[1]) << row[0];
    }
  }
}

TEST(GoldenTest, FormatGMatchesPython) {
  for (const auto& row : read_table("format_g.tsv")) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(py_format_g(from_bits(row[0])), row[1]) << row[0];
  }
}

TEST(GoldenTest, Base16PiecesMatchPython) {
  for (const auto& row : read_table("int16.tsv")) {
    ASSERT_EQ(row.size(), 2u);
    const auto got = py_int_base16(unhex(row[0]));
    if (row[1] == "none") {
      EXPECT_FALSE(got.has_value()) << row[0];
    } else {
      ASSERT_TRUE(got.has_value()) << row[0];
      EXPECT_EQ(std::to_string(*got), row[1]) << row[0];
    }
  }
}

}  // namespace
}  // namespace velqor
