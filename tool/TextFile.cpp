#include "tool/TextFile.h"

#include <filesystem>
#include <fstream>

namespace velmora {

std::optional<std::string> LoadTextFile(const std::string& name)
{
    // A folder opens as a stream on some systems but has no text.
    std::error_code error;
    if (std::filesystem::is_directory(name, error))
        return std::nullopt;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        text += line;
        text += '\n';
    }
    return text;
}

std::string CannotOpenFileMessage(const std::string& name) { return "Cannot open file \"" + name + "\"."; }

}  // namespace velmora
