#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "catalog/ConfScanner.h"
#include "catalog/PartDetails.h"

namespace velmora::testing {

inline constexpr const char* kDebianConf = "/etc/avrdude.conf";

// A recorded answer of avrdude (tests/fuses/fixtures).
[[nodiscard]] inline std::string RecordedAnswer(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_FUSES_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The part details of a catalog file, as start-up reads them; empty when the
// file is not there.
[[nodiscard]] inline ConfDetails CatalogDetailsOf(const std::string& path)
{
    ConfDetails details;
    if (!std::filesystem::exists(path))
        return details;
    std::vector<std::string> items;
    PartList parts;
    (void)LoadCatalogSection(path, kPartHeader, std::nullopt, items, "part", &parts, &details);
    return details;
}

// Debian's file, read once for the whole test program.
[[nodiscard]] inline const ConfDetails& DebianDetails()
{
    static const ConfDetails details = CatalogDetailsOf(kDebianConf);
    return details;
}

}  // namespace velmora::testing
