#include "tool/ToolCommand.h"

#include "tool/UserParams.h"

namespace velmora {

namespace {

// The operation field of a -U value "memory:op:file[:format]". A value with
// no colon is a file that avrdude writes to Flash.
bool UpdateWrites(std::string_view value)
{
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos)
        return !value.empty();
    const std::size_t next = value.find(':', colon + 1);
    if (next == std::string_view::npos)
        return false;
    return value.substr(colon + 1, next - colon - 1) == "w";
}

}  // namespace

std::string ComposeToolCommand(const std::string& base, const std::string& params, const std::string& opArgs)
{
    std::string command = base + " " + params;
    if (opArgs != kEraseArguments)
        command += " -D";
    command += " -q " + opArgs;
    return command;
}

std::vector<std::string> SplitAtBlanks(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        const std::size_t end = text.find(' ', pos);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > pos)
            words.emplace_back(text.substr(pos, stop - pos));
        pos = stop;
    }
    return words;
}

std::vector<std::string> BuildToolArguments(const std::string& programmerId, const std::string& portName,
                                            const std::string& partId, const std::string& params,
                                            const std::string& opArgs)
{
    std::vector<std::string> arguments{"-c", programmerId, "-P", portName, "-p", partId};
    for (auto& param : SplitUserParams(params))
        arguments.push_back(std::move(param));
    if (opArgs != kEraseArguments)
        arguments.emplace_back("-D");
    arguments.emplace_back("-q");
    for (auto& word : SplitAtBlanks(opArgs))
        arguments.push_back(std::move(word));
    return arguments;
}

bool ChangesChip(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-e")
            return true;
        if (argument == "-U") {
            if (i + 1 < arguments.size() && UpdateWrites(arguments[i + 1]))
                return true;
        } else if (argument.starts_with("-U") && UpdateWrites(std::string_view(argument).substr(2))) {
            return true;
        }
    }
    return false;
}

}  // namespace velmora
