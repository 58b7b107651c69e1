#include "app/ProgramPath.h"

#include <climits>
#include <unistd.h>

namespace velmora {

std::string ExecutablePath()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return std::string(path, static_cast<std::size_t>(length));
}

std::string FolderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return path.substr(0, slash + 1);
}

std::string SettingsPathFor(const std::string& executablePath)
{
    auto slash = executablePath.rfind('/');
    auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto dot = executablePath.rfind('.');
    // A dot that opens the name (".velmora") is part of the name, not an extension.
    if (dot == std::string::npos || dot <= nameStart)
        return executablePath + ".ini";
    return executablePath.substr(0, dot) + ".ini";
}

}  // namespace velmora
