// Included first by every header of the POSIX platform layer. Only that layer's own files, and the
// tests of it, are built with KW_PLATFORM_INTERNAL: the rest of the program reaches the system
// through platform/platform.h alone.
#pragma once

#ifndef KW_PLATFORM_INTERNAL
#error "This header is internal to the platform layer: include platform/platform.h instead."
#endif
