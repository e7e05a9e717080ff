// Texts of DVB tables (service and provider names) as UTF-8.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// A DVB text as UTF-8, by the character table its first bytes select: the
// default table (ISO/IEC 6937, its accented Latin letters included), ISO
// 8859-1, -9 and -15 (read as Latin-1, which they nearly are), the UCS-2
// Basic Multilingual Plane and UTF-8. Characters of other tables become '?',
// control codes are dropped (a line break becomes a blank); the result is
// always valid UTF-8.
std::string DvbTextToUtf8(const uint8_t* text, size_t length);

// Equal but for the case of ASCII letters.
bool EqualIgnoringCase(const std::string& one, const std::string& other);
