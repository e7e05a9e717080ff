// INI text as the probe's channel files and the simulated driver's settings
// are written:
//
//   ; a comment line (or # ...)
//   [Section name]
//   Key = value
//
// Lines end with \n (a \r before it counts as a blank, so Windows line ends
// read the same); a UTF-8 byte order mark at the start is skipped; blanks
// around a line, a section's name, a key and a value are dropped. A comment
// starts a line; with IniComments::AfterValues a value also ends at ; or #.
// The reader gives each line its kind; the meaning of sections and keys,
// letter case included, and the messages are the caller's. Blanks and
// letter case are ASCII's, whatever the locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class IniComments {
  LinesOnly,    // ; and # start comment lines only: a value may hold them
  AfterValues,  // also after a value: "Stream = 3  # PLP" is 3
};

enum class IniLineKind {
  Section,   // begins with [
  KeyValue,  // holds an = (and does not begin with [)
  Other,     // neither: a malformed line
};

struct IniLine {
  int Number = 0;  // from 1
  IniLineKind Kind = IniLineKind::Other;
  std::string_view Text;  // the whole line, without blanks around it
  // A section's name: between the [ and the ] that ends the line, without
  // blanks around it; empty when no ] ends the line.
  std::string_view Name;
  std::string_view Key;    // before the first =, as written
  std::string_view Value;  // after it
};

// The lines of the text in order, blank lines and comment lines left out.
// The views point into text.
std::vector<IniLine> ReadIniLines(std::string_view text, IniComments comments);

// The text without ASCII blanks (space, tab, \r, \n, \v, \f) around it.
std::string_view TrimBlanks(std::string_view text);

// The text with ASCII letters in lower case; other bytes (UTF-8 included)
// as they are.
std::string LowerAscii(std::string_view text);
