// Today's-layout reader on any file: it throws nothing but the failed read
// its header names, and for every item it gives one record and one entry of
// details.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/ConfLineReader.h"
#include "catalog/ModernConfReader.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmora;
    const std::string path = fuzz::WriteWorkFile("avrdude.conf", reinterpret_cast<const char*>(data), size);
    (void)DetectConfLayout(path);

    std::vector<std::string> programmers;
    ConfDetails details;
    try {
        ReadModernSection(path, "programmer", programmers, nullptr, &details);
    } catch (const CatalogReadFailure&) {
    }
    VELMORA_FUZZ_CHECK(details.programmers.size() == programmers.size(),
                       std::to_string(details.programmers.size()) + " programmer details for " +
                           std::to_string(programmers.size()) + " items");

    std::vector<std::string> items;
    PartList parts;
    try {
        ReadModernSection(path, "part", items, &parts, &details);
    } catch (const CatalogReadFailure&) {
    }
    VELMORA_FUZZ_CHECK(details.parts.size() == items.size(),
                       std::to_string(details.parts.size()) + " part details for " + std::to_string(items.size()) +
                           " items");
    // Any other exception leaves the function, and libFuzzer reports it.
    VELMORA_FUZZ_CHECK(parts.size() == items.size(),
                       std::to_string(parts.size()) + " records for " + std::to_string(items.size()) + " items");
    for (const std::string& item : items)
        VELMORA_FUZZ_CHECK(!item.empty() && item[0] != '.', item);
    return 0;
}
