#include "app/ProgramPath.h"

#include <climits>
#include <filesystem>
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

bool IsPerUserProgramFolder(const std::string& folder, const char* xdgDataHome, const char* home)
{
    namespace fs = std::filesystem;
    fs::path data;
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
        data = xdgDataHome;
    else if (home != nullptr && home[0] != '\0')
        data = fs::path(home) / ".local" / "share";
    else
        return false;
    if (folder.empty())
        return false;
    // The program's own folder comes with its links resolved; so must this.
    auto normal = [](const fs::path& path) {
        std::error_code error;
        std::string text = fs::weakly_canonical(path, error).lexically_normal().string();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return error ? std::string() : text;
    };
    const std::string expected = normal(data / "velmora");
    return !expected.empty() && normal(folder) == expected;
}

}  // namespace velmora
