#include "tool/UserParams.h"

namespace velmora {

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string NormalizeUserParams(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }

    std::size_t first = 0;
    while (first < result.size() && IsBlankOrControl(result[first]))
        ++first;
    std::size_t last = result.size();
    while (last > first && IsBlankOrControl(result[last - 1]))
        --last;
    result = result.substr(first, last - first);

    std::string collapsed;
    collapsed.reserve(result.size());
    for (char c : result) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ')
            continue;
        collapsed += c;
    }
    return collapsed;
}

std::vector<std::string> SplitUserParams(std::string_view text)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;  // also true for an argument that is only ""
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && IsSeparator(c)) {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

}  // namespace velmora
