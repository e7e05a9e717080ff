#include "tools/ts/dvb_text.h"

#include <ctype.h>
#include <string.h>

namespace {

enum class Table { Iso6937, Latin1, Ucs2, Utf8, Other };

void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A character as the text shows it: control codes of DVB (0x80-0x9F, and
// their private-use forms in the two-byte tables) are dropped, the line
// break among them becomes a blank.
void AppendCharacter(uint32_t code, std::string* out) {
  if (code == 0x8A || code == 0xE08A) {
    *out += ' ';
  } else if (code >= 0x20 && code != 0x7F && !(code >= 0x80 && code <= 0x9F) &&
             !(code >= 0xE080 && code <= 0xE09F) && !(code >= 0xD800 && code <= 0xDFFF) &&
             code <= 0x10FFFF) {
    AppendUtf8(code, out);
  } else if (code >= 0xD800 && code <= 0xDFFF) {
    *out += '?';
  }
}

// ISO/IEC 6937: an accent (0xC1-0xCF) comes before its letter. The letters
// that Latin-1 has with that accent, and the Latin-1 code of each.
struct Accent {
  uint8_t Mark;
  const char* Letters;
  const char* Latin1;
};
const Accent kAccents[] = {
    {0xC1, "AEIOUaeiou", "\xC0\xC8\xCC\xD2\xD9\xE0\xE8\xEC\xF2\xF9"},                // grave
    {0xC2, "AEIOUYaeiouy", "\xC1\xC9\xCD\xD3\xDA\xDD\xE1\xE9\xED\xF3\xFA\xFD"},      // acute
    {0xC3, "AEIOUaeiou", "\xC2\xCA\xCE\xD4\xDB\xE2\xEA\xEE\xF4\xFB"},                // circumflex
    {0xC4, "ANOano", "\xC3\xD1\xD5\xE3\xF1\xF5"},                                    // tilde
    {0xC8, "AEIOUaeiouy", "\xC4\xCB\xCF\xD6\xDC\xE4\xEB\xEF\xF6\xFC\xFF"},           // diaeresis
    {0xCA, "Aa", "\xC5\xE5"},                                                        // ring
    {0xCB, "Cc", "\xC7\xE7"},                                                        // cedilla
};

// An accented letter of ISO/IEC 6937; 0 when Latin-1 has none.
uint32_t Accented(uint8_t mark, uint8_t letter) {
  for (const Accent& accent : kAccents) {
    if (accent.Mark != mark || letter == 0) continue;
    const char* found = strchr(accent.Letters, letter);
    if (found == nullptr) return 0;
    return static_cast<uint8_t>(accent.Latin1[found - accent.Letters]);
  }
  return 0;
}

// The other characters of ISO/IEC 6937 above 0x9F that Latin-1 has.
uint32_t Iso6937Single(uint8_t byte) {
  static const uint8_t kSameAsLatin1[] = {0xA1, 0xA2, 0xA3, 0xA5, 0xA7, 0xAB, 0xB0, 0xB1, 0xB2,
                                          0xB3, 0xB5, 0xB6, 0xB7, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF};
  for (const uint8_t same : kSameAsLatin1) {
    if (byte == same) return byte;
  }
  switch (byte) {
    case 0xA0: return 0x20;
    case 0xE1: return 0xC6;  // AE
    case 0xE9: return 0xD8;  // O with stroke
    case 0xF1: return 0xE6;  // ae
    case 0xF9: return 0xF8;  // o with stroke
    case 0xFB: return 0xDF;  // sharp s
    default: return '?';
  }
}

void DecodeSingleBytes(const uint8_t* text, size_t length, Table table, std::string* out) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t byte = text[i];
    if (byte < 0xA0) {
      AppendCharacter(byte, out);
    } else if (table == Table::Latin1) {
      AppendUtf8(byte, out);
    } else if (table == Table::Iso6937 && byte >= 0xC1 && byte <= 0xCF) {
      const uint32_t letter = i + 1 < length ? Accented(byte, text[i + 1]) : 0;
      if (letter != 0) {
        AppendUtf8(letter, out);
        ++i;
      }
      // Otherwise the accent is left out and the letter follows plain.
    } else if (table == Table::Iso6937) {
      AppendUtf8(Iso6937Single(byte), out);
    } else {
      *out += '?';
    }
  }
}

void DecodeUcs2(const uint8_t* text, size_t length, std::string* out) {
  for (size_t i = 0; i + 1 < length; i += 2) {
    AppendCharacter(static_cast<uint32_t>(text[i] << 8 | text[i + 1]), out);
  }
}

// UTF-8 as given, checked: a byte that does not begin a valid sequence
// becomes '?'.
void DecodeUtf8(const uint8_t* text, size_t length, std::string* out) {
  size_t i = 0;
  while (i < length) {
    const uint8_t lead = text[i];
    // The sequence's length, the lead's bits and the least code it may carry.
    size_t extra = 0;
    uint32_t code = lead;
    uint32_t minimum = 0;
    if (lead >= 0x80) {
      extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
      code = lead & (0x7Fu >> (extra + 1));
      minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    }
    if (lead >= 0x80 && (lead < 0xC2 || lead > 0xF4)) {
      *out += '?';
      ++i;
      continue;
    }
    bool valid = i + extra < length;
    for (size_t k = 1; valid && k <= extra; ++k) {
      valid = (text[i + k] & 0xC0u) == 0x80;
      code = (code << 6) | (text[i + k] & 0x3Fu);
    }
    if (!valid || code < minimum || code > 0x10FFFF) {
      *out += '?';
      ++i;
      continue;
    }
    AppendCharacter(code, out);
    i += 1 + extra;
  }
}

}  // namespace

std::string DvbTextToUtf8(const uint8_t* text, size_t length) {
  std::string out;
  if (length == 0) return out;
  Table table = Table::Iso6937;
  size_t start = 0;
  const uint8_t first = text[0];
  if (first >= 0x20) {
    start = 0;
  } else if (first >= 0x01 && first <= 0x0B) {
    // ISO 8859-5 to -15; -9 and -15 differ from Latin-1 in a few letters.
    table = first == 0x05 || first == 0x0B ? Table::Latin1 : Table::Other;
    start = 1;
  } else if (first == 0x10) {
    const uint8_t part = length >= 3 && text[1] == 0 ? text[2] : 0;
    const bool latin = part == 1 || part == 9 || part == 15;
    table = latin ? Table::Latin1 : Table::Other;
    start = length < 3 ? length : 3;
  } else if (first == 0x11) {
    table = Table::Ucs2;
    start = 1;
  } else if (first == 0x15) {
    table = Table::Utf8;
    start = 1;
  } else {
    table = Table::Other;
    start = first == 0x1F && length >= 2 ? 2 : 1;
  }
  if (table == Table::Ucs2) {
    DecodeUcs2(text + start, length - start, &out);
  } else if (table == Table::Utf8) {
    DecodeUtf8(text + start, length - start, &out);
  } else {
    DecodeSingleBytes(text + start, length - start, table, &out);
  }
  return out;
}

bool EqualIgnoringCase(const std::string& one, const std::string& other) {
  if (one.size() != other.size()) return false;
  for (size_t i = 0; i < one.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(one[i]);
    const unsigned char b = static_cast<unsigned char>(other[i]);
    if (tolower(a) != tolower(b)) return false;
  }
  return true;
}
