#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::testing {

// A file of the recorded runs of today's parts (fixtures/modern, its
// README.md): "8.1/t1614-config-a.log", "avrdude.conf"; empty when missing.
inline std::string ModernFixture(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_MODERN_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a text without their line feeds.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace velmora::testing
