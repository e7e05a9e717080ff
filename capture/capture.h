// Starting and stopping stream delivery (Quorvel_Start, Quorvel_Stop). The
// module keeps the handle of the filter it registered to itself.
#pragma once

// This module's part of ResetPluginState: no filter registered.
void ResetCapture();
