// The POSIX operating-system layer: the private-profile reader, library
// names and the executable path.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace {

// Exercises the platform functions against real files, the real C library and the running test
// program itself. Each row of the profile table becomes a temporary file that lives as long as its
// test body, and the reader is handed only the path. The remaining tests need no fixture and also
// check what a caller gets on failure: the default, a null pointer or an untouched buffer.
class IniFile {
 public:
  explicit IniFile(const std::string& text) {
    char name[] = "/tmp/tarvio-ini-XXXXXX";
    int descriptor = mkstemp(name);
    // mkstemp fills in the six X characters in place, so the name must be a writable array and is
    // copied only after the call.
    path_ = name;
    FILE* file = fdopen(descriptor, "w");
    fputs(text.c_str(), file);
    // Closing writes out the buffered text, which must happen before the reader opens the path,
    // and also closes the descriptor.
    fclose(file);
  }
  ~IniFile() { unlink(path_.c_str()); }
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;
  const char* Path() const { return path_.c_str(); }

 private:
  std::string path_;
};

struct IniCase {
  const char* Name;
  const char* Text;
  // No row's text contains -99, so that result proves the default was returned, while "DSS=yes"
  // must give 0 because the key exists.
  int32_t Expected;  // with default -99
};

class IniTest : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniTest, ReadsTheLeadingIntegerOfTheKey) {
  IniFile file(GetParam().Text);
  EXPECT_EQ(PlatformReadIniInt("Tarvio", "DSS", -99, file.Path()), GetParam().Expected);
}

// The lambda turns Name into the test's suffix, so names must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniTest,
    ::testing::Values(
        IniCase{"Plain", "[Tarvio]\nDSS=1\n", 1},
        IniCase{"CaseInsensitive", "[tARVIO]\ndss=7\n", 7},
        IniCase{"BlanksAndCarriageReturns", "  [ Tarvio ]  \r\n  DSS  =  12  \r\n", 12},
        IniCase{"LeadingDigitsOnly", "[Tarvio]\nDSS=42abc\n", 42},
        IniCase{"Negative", "[Tarvio]\nDSS=-3\n", -3},
        IniCase{"PlusSign", "[Tarvio]\nDSS=+4\n", 4},
        IniCase{"NotANumber", "[Tarvio]\nDSS=yes\n", 0},
        IniCase{"EmptyValue", "[Tarvio]\nDSS=\n", 0},
        IniCase{"MissingKey", "[Tarvio]\nOther=1\n", -99},
        IniCase{"KeyInOtherSection", "[Other]\nDSS=1\n[Tarvio]\nX=2\n", -99},
        IniCase{"SectionAfterOther", "[Other]\nDSS=5\n[Tarvio]\nDSS=6\n", 6},
        IniCase{"FirstKeyWins", "[Tarvio]\nDSS=1\nDSS=2\n", 1},
        // Only the first section of the name is read.
        IniCase{"SecondSectionNotRead", "[Tarvio]\nX=1\n[Tarvio]\nDSS=8\n", -99},
        // Without its "]" the line opens no section.
        IniCase{"HeaderWithoutBracket", "[Tarvio\nDSS=3\n", -99},
        IniCase{"LineWithoutEquals", "[Tarvio]\nDSS\nDSS=5\n", 5},
        IniCase{"CommentedOut", "[Tarvio]\n;DSS=1\n", -99},
        IniCase{"MissingSection", "DSS=1\n", -99},
        IniCase{"Empty", "", -99}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PlatformPosix, MissingIniFileGivesTheDefault) {
  EXPECT_EQ(PlatformReadIniInt("Tarvio", "DSS", 5, "/nonexistent/Tarvio.ini"), 5);
}

TEST(PlatformPosix, DllNameBecomesASharedObjectName) {
  // Nothing named libtarvio-absent.so exists; the load fails cleanly.
  EXPECT_EQ(PlatformLoadLibrary("tarvio-absent.dll"), nullptr);
  void* c = PlatformLoadLibrary("libc.so.6");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(PlatformResolve(c, "strlen"), nullptr);
  EXPECT_EQ(PlatformResolve(c, "NoSuchEntryPoint"), nullptr);
  PlatformFreeLibrary(c);
}

TEST(PlatformPosix, ExecutablePathIsAbsoluteAndBounded) {
  char path[4096];
  size_t length = PlatformHostExecutablePath(path, sizeof path);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, sizeof path);
  EXPECT_EQ(path[0], '/');
  EXPECT_EQ(strlen(path), length);
  char tiny[4] = "abc";
  // A result of at least the buffer size means "does not fit": four bytes hold three characters
  // and the terminator.
  EXPECT_GE(PlatformHostExecutablePath(tiny, sizeof tiny), sizeof tiny);
  EXPECT_STREQ(tiny, "abc");  // not written when it does not fit
  EXPECT_EQ(PlatformPathSeparator(), '/');
}

}  // namespace
