// The plug-in runs in the host's threads, so it leaves their floating-point
// state as the host set it. The MinGW runtime's _fpreset executes fninit,
// which sets the x87 control word to 0x37F (64-bit precision) instead of
// Windows' 0x27F, and the runtime's thread-key code calls it at thread
// attach, on threads the host starts. This definition takes the place of the
// runtime's (the linker uses the first definition it meets and then needs no
// member of the runtime's library for it), so no fninit is linked in,
// whichever runtime version reaches that call.
extern "C" void _fpreset(void) {}
