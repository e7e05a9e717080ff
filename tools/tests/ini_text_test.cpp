// INI text: the lines a reader gets from a text, each told by its number,
// kind and parts, with both comment rules.
#include <gtest/gtest.h>
#include <locale.h>

#include <string>
#include <vector>

#include "tools/text/ini_text.h"

namespace {

// Each line as "N kind|parts": "3 [Name]", "4 Key=Value", "5 ?text".
std::vector<std::string> Lines(const std::string& text, IniComments comments) {
  std::vector<std::string> shown;
  for (const IniLine& line : ReadIniLines(text, comments)) {
    std::string one = std::to_string(line.Number) + " ";
    switch (line.Kind) {
      case IniLineKind::Section:
        one += "[" + std::string(line.Name) + "]";
        break;
      case IniLineKind::KeyValue:
        // A key ends at the first equals sign, so the first one shown is the split, even in "1
        // Channel=freq=11954 rate=38".
        one += std::string(line.Key) + "=" + std::string(line.Value);
        break;
      case IniLineKind::Other:
        one += "?" + std::string(line.Text);
        break;
    }
    shown.push_back(one);
  }
  return shown;
}

struct IniCase {
  // Becomes the test's name unchanged, so it must be unique and hold only letters, digits or
  // underscores.
  const char* Name;
  std::string Text;
  std::vector<std::string> LinesOnly;    // with IniComments::LinesOnly
  std::vector<std::string> AfterValues;  // with IniComments::AfterValues; empty: the same
};

// The table's tests run as Cases/IniLines, apart from the plain TEST of the same suite name
// further down.
class IniLines : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniLines, AreToldByNumberKindAndParts) {
  const IniCase& c = GetParam();
  EXPECT_EQ(Lines(c.Text, IniComments::LinesOnly), c.LinesOnly);
  // Empty stands for "the same as LinesOnly", so a row cannot say that only this rule yields no
  // lines.
  EXPECT_EQ(Lines(c.Text, IniComments::AfterValues),
            c.AfterValues.empty() ? c.LinesOnly : c.AfterValues);
}

// Left-out lines still count: "[A]" after two blank and two comment lines is number 5. A section
// needs its bracket at the very end, so "[A] ; note" has no name under either rule. In the
// literals a hex escape runs on through hex digits, so a letter from A to F right after \xBF would
// be swallowed; "K" and "[" are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLines,
    ::testing::Values(
        IniCase{"Empty", "", {}, {}},
        IniCase{"BlankAndCommentLinesCountButAreLeftOut",
                "\n  \t\n; one\n  # two\n[A]\n",
                {"5 [A]"},
                {}},
        IniCase{"WindowsLineEndsAndByteOrderMark",
                "\xEF\xBB\xBF[Sat One]\r\nKey = v\r\n",
                {"1 [Sat One]", "2 Key=v"},
                {}},
        IniCase{"AByteOrderMarkOnlyAtTheStart",
                "[A]\n\xEF\xBB\xBFKey=1\n",
                {"1 [A]", "2 \xEF\xBB\xBFKey=1"},
                {}},
        IniCase{"LastLineWithoutItsEnd", "[A]\nKey=1", {"1 [A]", "2 Key=1"}, {}},
        IniCase{"BlanksAroundNamesKeysAndValuesDropped",
                " [  Terrestrial Mux 1 ] \n  DEVICE\t=\t1  \nname=A B\n",
                {"1 [Terrestrial Mux 1]", "2 DEVICE=1", "3 name=A B"},
                {}},
        IniCase{"TheFirstEqualsSplits",
                "Channel = freq=11954 rate=38\nKey=\n=v\n",
                {"1 Channel=freq=11954 rate=38", "2 Key=", "3 =v"},
                {}},
        IniCase{"CommentsAfterValuesByTheRule",
                "Stream = 3  # PLP\nArguments = 1 2 ; vertical\nName = Tuner #1\n",
                {"1 Stream=3  # PLP", "2 Arguments=1 2 ; vertical", "3 Name=Tuner #1"},
                {"1 Stream=3", "2 Arguments=1 2", "3 Name=Tuner"}},
        IniCase{"ACommentDoesNotEndAKey", "A;B = 1\n", {"1 A;B=1"}, {}},
        IniCase{"SectionsWithoutAClosingBracketHaveNoName",
                "[One\n[ ]\n[]\n[\n[A] ; note\n",
                {"1 []", "2 []", "3 []", "4 []", "5 []"},
                {}},
        IniCase{"ASectionNameIsUpToTheLastBracket",
                "[a]]\n[a=b]\n",
                {"1 [a]]", "2 [a=b]"},
                {}},
        IniCase{"LinesWithoutEqualsAreOther",
                "just text\nType\n",
                {"1 ?just text", "2 ?Type"},
                {}}),
    [](const ::testing::TestParamInfo<IniCase>& info) { return std::string(info.param.Name); });

// The views point into the text; Text is the whole line without its blanks.
TEST(IniLines, PointIntoTheText) {
  // A named variable, since the views would dangle if the text were a temporary.
  const std::string text = "  Key = Value  \n";
  const std::vector<IniLine> lines = ReadIniLines(text, IniComments::LinesOnly);
  // Stops the test here on a wrong count, because the lines below index the vector.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, "Key = Value");
  // Compares addresses, not characters. Two blanks put the key at offset 2; "Key = " is six more,
  // so the value starts at 8.
  EXPECT_EQ(lines[0].Text.data(), text.data() + 2);
  EXPECT_EQ(lines[0].Value.data(), text.data() + 8);
}

TEST(IniText, TrimAndLowerAreAsciiInEveryLocale) {
  // Copied into a string because a later setlocale call may overwrite the one it returns.
  const std::string previous = setlocale(LC_ALL, nullptr);
  // Systems spell this locale's name differently, so the second spelling is tried when the first
  // is refused.
  const bool other = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr ||
                     setlocale(LC_ALL, "de_DE.utf8") != nullptr;
  // C2 A0 is a no-break space in UTF-8. It must survive at both ends, as only ASCII blanks are
  // dropped.
  const std::string_view trimmed = TrimBlanks(" \t\r\n\v\f\xC2\xA0x\xC2\xA0 \r");
  const std::string lower = LowerAscii("Sat ÖNE [X]");
  // The locale belongs to the whole process, so it is put back before anything is checked.
  setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(trimmed, "\xC2\xA0x\xC2\xA0");
  EXPECT_EQ(lower, "sat Öne [x]");
  // Comes after the checks, so they have run in the current locale even when the test is then
  // reported as skipped.
  if (!other) GTEST_SKIP() << "checked in the C locale only: no other locale on this machine";
}

}  // namespace
