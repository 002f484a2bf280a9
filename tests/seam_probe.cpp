// A portable file that reaches for the POSIX layer's internals: it must not build.
#include "platform/posix/status_pass.h"
