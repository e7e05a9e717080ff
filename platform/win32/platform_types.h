// Operating-system types that appear in the host's record (Windows).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

typedef CRITICAL_SECTION HostLockType;
typedef HWND WindowHandle;
typedef HMODULE ModuleHandleType;
