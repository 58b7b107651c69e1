// The classic avrdude.conf scanner on any file: it returns a count or the
// failed scan, never throws, and for every part item it gives one record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ConfScanner.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmora;
    const std::string path = fuzz::WriteWorkFile("avrdude.conf", reinterpret_cast<const char*>(data), size);

    std::vector<std::string> items{"stale"};
    const int programmers = LoadCatalogSection(path, kProgrammerHeader, std::string_view(kPartHeader), items,
                                               "programmer", nullptr);
    VELMORA_FUZZ_CHECK(programmers == kScanFailed || programmers == static_cast<int>(items.size()),
                       std::to_string(programmers));

    PartList parts;
    items = {"stale"};
    const int count = LoadCatalogSection(path, kPartHeader, std::nullopt, items, "part", &parts);
    VELMORA_FUZZ_CHECK(count == kScanFailed || count == static_cast<int>(items.size()), std::to_string(count));
    if (count != kScanFailed) {
        VELMORA_FUZZ_CHECK(parts.size() == items.size(), std::to_string(parts.size()));
    }

    // The line helpers on the first line of the input.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view line = text.substr(0, text.find('\n'));
    for (const char* keyword : {"id", "desc", "signature", "size", "memory"}) {
        const std::string value = ExtractConfValue(line, keyword);
        VELMORA_FUZZ_CHECK(value.size() <= line.size(), keyword);
    }
    (void)ConfIntegerValue(line);
    const std::string signature = SignatureText(std::string(line));
    VELMORA_FUZZ_CHECK(signature.size() <= line.size(), signature);
    return 0;
}
