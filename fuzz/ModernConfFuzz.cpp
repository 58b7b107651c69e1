// Today's-layout reader on any file: it throws nothing but the failed read
// its header names, and for every part item it gives one record.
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
    try {
        ReadModernSection(path, "programmer", programmers, nullptr);
    } catch (const CatalogReadFailure&) {
    }

    std::vector<std::string> items;
    PartList parts;
    try {
        ReadModernSection(path, "part", items, &parts);
    } catch (const CatalogReadFailure&) {
    }
    // Any other exception leaves the function, and libFuzzer reports it.
    VELMORA_FUZZ_CHECK(parts.size() == items.size(),
                       std::to_string(parts.size()) + " records for " + std::to_string(items.size()) + " items");
    for (const std::string& item : items)
        VELMORA_FUZZ_CHECK(!item.empty() && item[0] != '.', item);
    return 0;
}
