#include "tests/support/RecordedAnswers.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "catalog/ConfScanner.h"

namespace velmora::testing {

std::string RecordedAnswer(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_FUSES_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ConfDetails CatalogDetailsOf(const std::string& path)
{
    ConfDetails details;
    if (!std::filesystem::exists(path))
        return details;
    std::vector<std::string> items;
    PartList parts;
    (void)LoadCatalogSection(path, kPartHeader, std::nullopt, items, "part", &parts, &details);
    return details;
}

const ConfDetails& DebianDetails()
{
    static const ConfDetails details = CatalogDetailsOf(kDebianConf);
    return details;
}

}  // namespace velmora::testing
