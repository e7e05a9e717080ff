// Back to the state of a freshly loaded library (driver unbound), each module
// resetting its own part. For tests and for a host process that loads the
// plug-in anew.
#pragma once

void ResetPluginState();
