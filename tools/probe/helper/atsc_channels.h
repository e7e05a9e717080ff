// The North American terrestrial channel plan (6 MHz channels).
#pragma once

#include <stdint.h>

// Centre frequency of a channel in MHz; 0 for a number outside the plan.
int32_t AtscCentreFrequency(int32_t channel);
