// Numbers as text: whole numbers in their three forms, decimal numbers,
// seconds and byte counts, at their edges, and the same under a locale
// with a decimal comma.
#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "tools/text/number_text.h"

namespace {

// Put into the result before each call and expected by no accepted row, so a refused text that
// still wrote a value, even 0, is noticed.
constexpr int64_t kUntouched = -1234;

// Minimum and Maximum both belong to the range. Value counts only where Accepted is true; the
// refused rows fill it with 0.
struct WholeCase {
  const char* Text;
  NumberBase Base;
  int64_t Minimum;
  int64_t Maximum;
  bool Accepted;
  int64_t Value;
};

class WholeNumbers : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumbers, ReadTheWholeTextWithinTheRange) {
  const WholeCase& c = GetParam();
  int64_t value = kUntouched;
  EXPECT_EQ(ParseWholeNumber(c.Text, c.Minimum, c.Maximum, c.Base, &value), c.Accepted)
      << '"' << c.Text << '"';
  // A refusal has to leave the caller's variable as it was, so that a default set beforehand
  // survives a bad text.
  EXPECT_EQ(value, c.Accepted ? c.Value : kUntouched) << '"' << c.Text << '"';
}

// One text can mean different things by form: 010 is 10 for kDec and kHex but 8 for kC, and a 0x
// prefix is refused by kDec and read by the other two.
constexpr NumberBase kDec = NumberBase::Decimal;
constexpr NumberBase kHex = NumberBase::DecimalOrHex;
constexpr NumberBase kC = NumberBase::C;

// The long rows catch arithmetic that wraps. 18446744073709551616 and 0x10000000000000000 are both
// 2^64, which leaves 0 in 64 bits and would then look as if it were within the range. INT64_MIN is
// a case of its own: its digits alone are 2^63, one more than an int64_t can hold, so they cannot
// be read as a positive int64_t and negated afterwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumbers,
    ::testing::Values(
        // Decimal: signs, a leading 0, nothing else around the digits.
        WholeCase{"42", kDec, 0, 100, true, 42}, WholeCase{"+42", kDec, 0, 100, true, 42},
        WholeCase{"-1", kDec, -1, 100, true, -1}, WholeCase{"010", kDec, 0, 100, true, 10},
        WholeCase{"-0", kDec, 0, 0, true, 0}, WholeCase{"", kDec, 0, 100, false, 0},
        WholeCase{"+", kDec, 0, 100, false, 0}, WholeCase{"-", kDec, -5, 100, false, 0},
        WholeCase{"+-1", kDec, -5, 100, false, 0}, WholeCase{" 1", kDec, 0, 100, false, 0},
        WholeCase{"1 ", kDec, 0, 100, false, 0}, WholeCase{"1.0", kDec, 0, 100, false, 0},
        WholeCase{"0x10", kDec, 0, 100, false, 0}, WholeCase{"1e2", kDec, 0, 1000, false, 0},
        // The range, both edges included.
        WholeCase{"100", kDec, 0, 100, true, 100}, WholeCase{"101", kDec, 0, 100, false, 0},
        WholeCase{"-2", kDec, -1, 100, false, 0},
        WholeCase{"2147483647", kDec, INT32_MIN, INT32_MAX, true, INT32_MAX},
        WholeCase{"2147483648", kDec, INT32_MIN, INT32_MAX, false, 0},
        WholeCase{"-2147483648", kDec, INT32_MIN, INT32_MAX, true, INT32_MIN},
        // 64 bits and beyond.
        WholeCase{"9223372036854775807", kDec, INT64_MIN, INT64_MAX, true, INT64_MAX},
        WholeCase{"-9223372036854775808", kDec, INT64_MIN, INT64_MAX, true, INT64_MIN},
        WholeCase{"9223372036854775808", kDec, INT64_MIN, INT64_MAX, false, 0},
        WholeCase{"-9223372036854775809", kDec, INT64_MIN, INT64_MAX, false, 0},
        WholeCase{"18446744073709551616", kDec, INT64_MIN, INT64_MAX, false, 0},
        WholeCase{"99999999999999999999999", kDec, INT64_MIN, INT64_MAX, false, 0},
        // Decimal or hex: 0x and 0X, either letter case, never octal.
        WholeCase{"0x1F", kHex, 0, 8191, true, 31}, WholeCase{"0X1f", kHex, 0, 8191, true, 31},
        WholeCase{"0x1FFF", kHex, 0, 8191, true, 8191},
        WholeCase{"0x2000", kHex, 0, 8191, false, 0}, WholeCase{"010", kHex, 0, 100, true, 10},
        WholeCase{"-0x10", kHex, INT32_MIN, INT32_MAX, true, -16},
        WholeCase{"0x", kHex, 0, 100, false, 0}, WholeCase{"0xG", kHex, 0, 100, false, 0},
        WholeCase{"1F", kHex, 0, 100, false, 0}, WholeCase{"0x 1", kHex, 0, 100, false, 0},
        WholeCase{"0x0x1", kHex, 0, 100, false, 0},
        WholeCase{"0x7FFFFFFFFFFFFFFF", kHex, 0, INT64_MAX, true, INT64_MAX},
        WholeCase{"0x10000000000000000", kHex, 0, INT64_MAX, false, 0},
        // As C reads integer constants: octal after a leading 0.
        WholeCase{"010", kC, 0, 100, true, 8}, WholeCase{"0", kC, 0, 100, true, 0},
        WholeCase{"00", kC, 0, 100, true, 0}, WholeCase{"-010", kC, -100, 100, true, -8},
        WholeCase{"08", kC, 0, 100, false, 0}, WholeCase{"0x4008", kC, 0, UINT32_MAX, true, 0x4008},
        WholeCase{"-0x10", kC, -100, 100, true, -16}, WholeCase{"+0x10", kC, 0, 100, true, 16},
        WholeCase{"0xFFFFFFFF", kC, 0, UINT32_MAX, true, UINT32_MAX},
        WholeCase{"0x100000000", kC, 0, UINT32_MAX, false, 0},
        WholeCase{"0x", kC, 0, 100, false, 0}, WholeCase{"", kC, 0, 100, false, 0}));

// The 32-bit form keeps the 32-bit range of its fields.
TEST(WholeNumbers, Into32BitFields) {
  int32_t value = 7;
  EXPECT_TRUE(ParseWholeNumber("-2147483648", INT32_MIN, INT32_MAX, kDec, &value));
  EXPECT_EQ(value, INT32_MIN);
  // 4294967296 is 2^32, whose low 32 bits are 0: cut down to the field before the range check, it
  // would pass as 0. Neither refusal may write, so the INT32_MIN read above is still there at the
  // end.
  EXPECT_FALSE(ParseWholeNumber("4294967296", INT32_MIN, INT32_MAX, kDec, &value));
  EXPECT_FALSE(ParseWholeNumber("65536", 1, 65535, kDec, &value));
  EXPECT_EQ(value, INT32_MIN);
}

struct DecimalCase {
  const char* Text;
  bool Accepted;
  double Value;
};

class DecimalNumbers : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalNumbers, ReadTheWholeText) {
  double value = -1234;
  EXPECT_EQ(ParseDecimalNumber(GetParam().Text, &value), GetParam().Accepted) << GetParam().Text;
  // Compared exactly: for 12.8 or 2e-7, which have no exact binary form, the parser must arrive at
  // the same double as the compiler does for the literal.
  EXPECT_EQ(value, GetParam().Accepted ? GetParam().Value : -1234) << GetParam().Text;
}

// A point needs a digit on at least one side, so .5 and 5. are read and a point alone is not.
// 1e400 is beyond the largest double, about 1.8e308, and is refused instead of becoming infinity.
// Hex, inf and nan are refused although strtod would read them, and so is a leading space, which
// strtod would skip.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalNumbers,
    ::testing::Values(DecimalCase{"38.0", true, 38.0}, DecimalCase{"-42", true, -42},
                      DecimalCase{"+12.8", true, 12.8}, DecimalCase{"2e-7", true, 2e-7},
                      DecimalCase{"1E3", true, 1000}, DecimalCase{".5", true, 0.5},
                      DecimalCase{"5.", true, 5}, DecimalCase{"007.5", true, 7.5},
                      DecimalCase{"38,0", false, 0}, DecimalCase{"", false, 0},
                      DecimalCase{"+", false, 0}, DecimalCase{"+-1", false, 0},
                      DecimalCase{"++1", false, 0}, DecimalCase{".", false, 0},
                      DecimalCase{"1 ", false, 0}, DecimalCase{" 1", false, 0},
                      DecimalCase{"1e", false, 0}, DecimalCase{"0x10", false, 0},
                      DecimalCase{"1e400", false, 0}, DecimalCase{"-1e400", false, 0},
                      DecimalCase{"inf", false, 0}, DecimalCase{"nan", false, 0}));

// MinimumIncluded decides whether the lower edge itself is taken, so one range can serve both a
// setting where 0 is allowed and one that has to be positive.
struct SecondsCase {
  const char* Text;
  double Minimum;
  double Maximum;
  bool MinimumIncluded;
  bool Accepted;
};

class Seconds : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(Seconds, HoldTheirRange) {
  const SecondsCase& c = GetParam();
  // Only the verdict is checked here, as the cases carry no value; the test after the table checks
  // what is written.
  double seconds = -1;
  EXPECT_EQ(ParseSeconds(c.Text, c.Minimum, c.Maximum, c.MinimumIncluded, &seconds), c.Accepted)
      << c.Text;
}

// The first two rows differ in the flag alone: 0 is taken when the minimum is included and refused
// when it is not, while 0.001 passes even then. The maximum belongs to the range: 86400 is taken
// and 86400.01 is not. A unit after the number, as in 5s, is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Seconds,
    ::testing::Values(SecondsCase{"0", 0, 86400, true, true},
                      SecondsCase{"0", 0, 86400, false, false},
                      SecondsCase{"0.001", 0, 86400, false, true},
                      SecondsCase{"-0.5", 0, 86400, true, false},
                      SecondsCase{"86400", 0, 86400, false, true},
                      SecondsCase{"86400.01", 0, 86400, true, false},
                      SecondsCase{"2.5", 0, 86400, false, true},
                      SecondsCase{"5s", 0, 86400, true, false},
                      SecondsCase{"", 0, 86400, true, false}));

// The table's tests run in a suite named Cases/Seconds, so this plain TEST can use the name
// Seconds without mixing two fixtures in one suite, which GoogleTest rejects.
TEST(Seconds, GiveTheValueOnlyWhenTaken) {
  double seconds = -1;
  ASSERT_TRUE(ParseSeconds("2.5", 0, 10, false, &seconds));
  EXPECT_EQ(seconds, 2.5);
  // 11 is a good number but above the maximum, so the 2.5 of the call before has to stay.
  EXPECT_FALSE(ParseSeconds("11", 0, 10, false, &seconds));
  EXPECT_EQ(seconds, 2.5);
}

struct ByteCase {
  const char* Text;
  bool Accepted;
  uint64_t Bytes;
};

class ByteCounts : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ByteCounts, TakeBinarySuffixes) {
  uint64_t bytes = 1234;
  EXPECT_EQ(ParseByteCount(GetParam().Text, &bytes), GetParam().Accepted) << GetParam().Text;
  // No accepted row comes to 1234, so finding it again shows that a refused text wrote nothing.
  EXPECT_EQ(bytes, GetParam().Accepted ? GetParam().Bytes : 1234u) << GetParam().Text;
}

// The suffixes multiply by powers of 1024: 64k is 64 * 1024 = 65536 and 2G is 2 * 2^30 =
// 2147483648. The overflow rows sit right at the edge: 17179869183 is 2^34 - 1, and with G it
// still fits, while 17179869184G and 18014398509481984k (2^54 * 2^10) are both exactly 2^64. Their
// product wraps to 0, so looking at it after multiplying would not show the overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteCounts,
    ::testing::Values(
        ByteCase{"0", true, 0}, ByteCase{"1000", true, 1000}, ByteCase{"64k", true, 65536},
        ByteCase{"64K", true, 65536}, ByteCase{"10M", true, 10485760},
        ByteCase{"2G", true, 2147483648u}, ByteCase{"0G", true, 0},
        ByteCase{"18446744073709551615", true, UINT64_MAX},
        ByteCase{"17179869183G", true, 17179869183ull << 30},
        // Beyond 64 bits, before or after the suffix.
        ByteCase{"18446744073709551616", false, 0}, ByteCase{"17179869184G", false, 0},
        ByteCase{"18014398509481984k", false, 0},
        // Only the four suffixes, once, after whole decimal digits.
        ByteCase{"", false, 0}, ByteCase{"k", false, 0}, ByteCase{"G", false, 0},
        ByteCase{"10m", false, 0}, ByteCase{"10g", false, 0}, ByteCase{"10KB", false, 0},
        ByteCase{"10KiB", false, 0}, ByteCase{"10T", false, 0}, ByteCase{"1kk", false, 0},
        ByteCase{"-1", false, 0}, ByteCase{"+1", false, 0}, ByteCase{"1.5M", false, 0},
        ByteCase{"1 M", false, 0}, ByteCase{" 1", false, 0}, ByteCase{"0x10", false, 0}));

// Under a locale with a decimal comma (installed by scripts/install-packages)
// a point still counts and a comma still does not; whole numbers and byte
// counts read as ever.
TEST(NumberText, IgnoresTheLocale) {
  // A null locale only asks for the current one. The answer may lie in storage that the next
  // setlocale call overwrites, so it is copied before the locale is changed.
  const std::string previous = setlocale(LC_ALL, nullptr);
  // Systems list this locale under either spelling. A failed setlocale changes nothing, so the
  // test can be skipped here without restoring anything.
  if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma on this machine";
  }
  // Taken while the locale is in force; if its decimal sign were not a comma, the readings below
  // would prove nothing about one.
  const bool comma = localeconv()->decimal_point[0] == ',';
  double point = 0;
  double withComma = 0;
  // The readings are only collected here and judged after the locale is restored. An ASSERT_ that
  // failed in between would return at once and leave the changed locale to the tests that run
  // later in this process.
  const bool pointRead = ParseDecimalNumber("38.5", &point);
  const bool commaRead = ParseDecimalNumber("38,5", &withComma);
  double seconds = 0;
  const bool secondsRead = ParseSeconds("0.25", 0, 1, false, &seconds);
  int64_t whole = 0;
  const bool wholeRead = ParseWholeNumber("-0x10", -100, 100, kC, &whole);
  uint64_t bytes = 0;
  const bool bytesRead = ParseByteCount("3k", &bytes);
  // Has to come before the first assertion that can leave the test.
  setlocale(LC_ALL, previous.c_str());
  ASSERT_TRUE(comma);
  EXPECT_TRUE(pointRead);
  EXPECT_EQ(point, 38.5);
  // Refused as a whole: reading 38 and stopping at the comma would not do, since the entire text
  // has to be a number.
  EXPECT_FALSE(commaRead);
  EXPECT_TRUE(secondsRead);
  EXPECT_EQ(seconds, 0.25);
  EXPECT_TRUE(wholeRead);
  EXPECT_EQ(whole, -16);
  EXPECT_TRUE(bytesRead);
  // 3 * 1024, the same as under the default locale.
  EXPECT_EQ(bytes, 3072u);
}

}  // namespace
