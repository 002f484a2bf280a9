// Included first by every header of the Windows platform layer. Only that layer's own files, and the
// tests of it, are built with KW_PLATFORM_INTERNAL: the rest of the program reaches the system
// through platform/platform.h alone.
#pragma once

#ifndef KW_PLATFORM_INTERNAL
#error "This header is internal to the platform layer: include platform/platform.h instead."
#endif

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
