// The argument scanner on its own: formatted-input rules, wrapping and the
// terminator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tuning/scan.h"

namespace {

constexpr int32_t kUntouched = -77777;

struct ScanRow {
  std::string Text;  // may hold a 0 byte: the scan must stop there
  int Count;
  int Result;
  std::vector<int32_t> Stored;  // fields[0 .. Result - 1]; the rest untouched
};

const ScanRow kScanRows[] = {
    {"", 3, ScanEndOfInput, {}},
    {" \t\n\v\f\r", 3, ScanEndOfInput, {}},
    {"1", 3, 1, {1}},
    {"1 2 3", 3, 3, {1, 2, 3}},
    {"1 2 3 4", 3, 3, {1, 2, 3}},
    {"\r\n 1\t\t2\v\f3  trailing text", 3, 3, {1, 2, 3}},
    {"1 2 ", 3, 2, {1, 2}},
    {"1-2+3", 3, 3, {1, -2, 3}},
    {"007 010 -00", 3, 3, {7, 10, 0}},
    {"0x10", 2, 1, {0}},
    {"5abc 6", 2, 1, {5}},
    {"1 x 3", 3, 1, {1}},
    {"1,2", 2, 1, {1}},
    {"abc", 2, 0, {}},
    {"-", 1, 0, {}},
    {"+", 1, 0, {}},
    {"- 5", 1, 0, {}},
    {"--5", 1, 0, {}},
    {"+-5", 1, 0, {}},
    {"1 -", 2, 1, {1}},
    {"\xA0" "5", 1, 0, {}},   // no-break space is not white space
    {"1\xA0" "2", 2, 1, {1}},
    {std::string("1 \0 2", 5), 2, 1, {1}},  // nothing after the terminator
    {std::string(1000, '0') + "7", 1, 1, {7}},
    // Out of 32-bit range: the value wraps modulo 2^32.
    {"2147483647 -2147483648", 2, 2, {2147483647, -2147483647 - 1}},
    {"2147483648 -2147483649", 2, 2, {-2147483647 - 1, 2147483647}},
    {"4294967295 4294967296 4294967297", 3, 3, {-1, 0, 1}},
    {"-4294967297 -4294967296", 2, 2, {-1, 0}},
    {"99999999999999999999", 1, 1, {1661992959}},
    {"-99999999999999999999", 1, 1, {-1661992959}},
};

void PrintTo(const ScanRow& row, std::ostream* out) {
  *out << '"';
  for (char c : row.Text) {
    if (c >= 0x21 && c < 0x7F) {
      *out << c;
    } else {
      *out << "\\x" << std::hex << (static_cast<unsigned>(c) & 0xFF) << std::dec;
    }
  }
  *out << "\" count " << row.Count;
}

class ScanTable : public ::testing::TestWithParam<ScanRow> {};

TEST_P(ScanTable, StoresTheValuesBeforeTheFirstFailure) {
  const ScanRow& row = GetParam();
  // Exactly sized copy, so a read past the terminator is out of bounds under ASan.
  std::vector<char> text(row.Text.begin(), row.Text.end());
  text.push_back('\0');
  std::vector<int32_t> values(row.Count, kUntouched);
  std::vector<int32_t*> fields;
  for (int32_t& value : values) fields.push_back(&value);

  EXPECT_EQ(ScanIntegers(text.data(), fields.data(), row.Count), row.Result);
  for (int i = 0; i < row.Count; ++i) {
    int32_t expected = i < static_cast<int>(row.Stored.size()) ? row.Stored[i] : kUntouched;
    EXPECT_EQ(values[i], expected) << "field " << i;
  }
  EXPECT_EQ(std::string(text.data(), text.size() - 1), row.Text) << "the text is not written";
}

INSTANTIATE_TEST_SUITE_P(Rows, ScanTable, ::testing::ValuesIn(kScanRows));

}  // namespace
