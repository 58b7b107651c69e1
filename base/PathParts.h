#pragma once

#include <string>

namespace velmora {

// The folder part of a path, with its last "/"; "./" for a bare file name.
[[nodiscard]] inline std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace velmora
