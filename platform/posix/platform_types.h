// Operating-system types that appear in the host's record (POSIX builds).
#pragma once

#include <pthread.h>

typedef pthread_mutex_t HostLockType;
typedef void* WindowHandle;
typedef void* ModuleHandleType;
