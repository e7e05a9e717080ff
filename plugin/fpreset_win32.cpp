// The plug-in runs in the host's threads, so it leaves their floating-point
// state as the host set it. The MinGW runtime's _fpreset executes fninit,
// which sets the x87 control word to 0x37F (64-bit precision) instead of
// Windows' 0x27F, and its thread-attach code calls it for every thread the
// host starts while the plug-in is loaded. This definition takes the place of
// the runtime's (the linker uses the first definition it meets and then needs
// no member of the runtime's library for it), so no fninit is linked in.
extern "C" void _fpreset(void) {}
