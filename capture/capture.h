// Starting and stopping stream delivery (Quorvel_Start, Quorvel_Stop). The
// module keeps the handle of the filter it registered to itself.
#pragma once

// This module's part of ResetPluginState: no filter registered.
void ResetCapture();
// Removes the filter of a start that no Quorvel_Stop has removed, if any:
// before a second start and at Quorvel_DeInit.
void RemoveLeftoverFilter();
