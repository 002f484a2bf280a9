// Paths on Linux are Linux paths: the user's words name them as typed.
#include "path.h"

#include "platform/platform.h"

namespace platform {

namespace detail {

std::string native_path(std::string_view text) { return text.empty() ? std::string{"."} : std::string{text}; }

}  // namespace detail

std::string drive_form(std::string_view native) { return std::string{native}; }

}  // namespace platform
