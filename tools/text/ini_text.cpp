/*
 * Splits INI text into classified lines. ReadIniLines walks the text newline by newline, trims
 * what it finds, passes over blank and comment lines, and hands the rest to ReadLine, which tells
 * sections from keys and cuts out the parts. The results hold views, not copies, so the caller's
 * buffer must outlive them.
 */
#include "tools/text/ini_text.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One line, blanks dropped, neither empty nor a comment.
IniLine ReadLine(std::string_view text, int number, IniComments comments) {
  IniLine line;
  line.Number = number;
  line.Text = text;
  if (text[0] == '[') {
    line.Kind = IniLineKind::Section;
    if (text.size() >= 2 && text.back() == ']') {
      line.Name = TrimBlanks(text.substr(1, text.size() - 2));
    }
    return line;
  }
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return line;
  line.Kind = IniLineKind::KeyValue;
  line.Key = TrimBlanks(text.substr(0, equals));
  std::string_view value = text.substr(equals + 1);
  // Without a ; or # the search gives npos and substr keeps the whole value. "3  # PLP" is cut to
  // "3  ", so the trim has to come after this.
  if (comments == IniComments::AfterValues) value = value.substr(0, value.find_first_of(";#"));
  line.Value = TrimBlanks(value);
  return line;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::vector<IniLine> ReadIniLines(std::string_view text, IniComments comments) {
  std::vector<IniLine> lines;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  // Skipped lines advance the number too, so it matches the line in the source text.
  for (int number = 1; !text.empty(); ++number) {
    const size_t end = text.find('\n');
    const std::string_view line = TrimBlanks(text.substr(0, end));
    // A last line without \n needs its own case: npos + 1 is 0, which would remove nothing and
    // loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    lines.push_back(ReadLine(line, number, comments));
  }
  return lines;
}
