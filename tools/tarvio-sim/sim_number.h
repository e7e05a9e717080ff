// Decimal numbers of the simulator's settings, read the same in every
// locale: the host may have set one with a decimal comma before the driver
// reads its settings, and strtod would then stop at the point.
#pragma once

#include <string>

// The whole text as a finite number: optional sign, digits with a decimal
// point, optional exponent ("38.0", "-42", "+2e-7"). False for anything
// else, an empty text or a value out of range included.
bool ParseDecimal(const std::string& text, double* value);
