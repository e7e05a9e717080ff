// Tuning the open device (Quorvel_Tune, Quorvel_SendDiSEqC). The module owns
// TunerDescription (plugin/shared_state.h), the line of the last tune.
#pragma once

// This module's part of ResetPluginState: no tune described.
void ResetTunerDescription();
