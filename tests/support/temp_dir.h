// A fresh folder for a test's fixtures, removed with everything in it.
#pragma once

#include <filesystem>

namespace support {

struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

}  // namespace support
