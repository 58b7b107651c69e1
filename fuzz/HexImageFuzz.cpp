// The HEX reader on any file. Both forms of the reader (line by line, and
// the fast one where the processor has AVX2) and a plain line-by-line reader
// written here from the rules of the format must agree on the bytes, the
// message and the loaded length, also when the codec is given the text in
// two pieces; a save of what was loaded loads back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buffers/HexDecode.h"
#include "buffers/HexGrid.h"
#include "buffers/ImageFiles.h"
#include "buffers/IntelHex.h"
#include "buffers/MemoryBuffer.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace velmora;

class QuietEvents : public EventLoop {
public:
    void ProcessEvents() override {}
    void Pause(int) override {}
    std::int64_t Milliseconds() override { return 0; }
};

class RecordingSurface : public StatusSurface, public Dialogs {
public:
    void SetIndicatorFill(IndicatorColour colour) override { fill = colour; }
    [[nodiscard]] IndicatorColour IndicatorFill() const override { return fill; }
    void SetIndicatorOutline(OutlineStyle) override {}
    void Repaint() override {}
    void SetCaption(const std::string&) override {}
    [[nodiscard]] std::string Caption() const override { return {}; }
    void ClearLog() override {}
    void AppendLogLine(const std::string&) override {}
    void AppendLogText(const std::string&) override {}
    [[nodiscard]] std::string LogText() const override { return {}; }

    void ShowMessage(const std::string& text) override { messages += text + '\n'; }
    bool AskYesNo(const std::string&) override { return false; }
    bool AskWarning(const std::string&) override { return false; }
    bool AskChoice(const std::string&, const std::string&, const std::string&) override { return false; }
    void ShowOkCancel(const std::string&, const std::string&) override {}
    std::optional<std::string> ChooseFile(const std::string&, const std::string&, const std::string&,
                                          const std::string&) override
    {
        return std::nullopt;
    }

    IndicatorColour fill = IndicatorColour::ButtonFace;
    std::string messages;
};

constexpr std::uint8_t kUntouched = 0xA5;
constexpr HexDecoder kDecoders[] = {HexDecoder::Exact, HexDecoder::Avx2};

struct Outcome {
    std::vector<std::uint8_t> bytes;
    std::int32_t length = 0;
    std::string messages;

    bool operator==(const Outcome&) const = default;
};

// Written here rather than taken from base/: the reference shares nothing
// with the reader it checks.
int Digit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int Pair(std::string_view text, std::size_t at)
{
    const int high = Digit(static_cast<unsigned char>(text[at]));
    const int low = Digit(static_cast<unsigned char>(text[at + 1]));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The rules of the format, one line at a time with no shortcut: lines end at
// LF (one CR before it is dropped), a line of more than 1999 characters is an
// error, a line that cannot be a record (odd length after the CR is dropped,
// shorter than 11, no ":") is passed over, anything else must be a record
// with good digits, a length that fits its count, a good checksum and its
// data inside the array. Types 02 and 04 move the addresses of the data
// records after them; in an EEPROM image, addresses from 0x810000 on (where
// avr-objcopy puts the EEPROM section) count from 0. The loaded length is
// where the last data record ended, or the last byte stored before an error.
class PlainReader {
public:
    PlainReader(std::uint8_t* bytes, std::int64_t capacity, ImageMemory memory)
        : bytes_(bytes), capacity_(capacity), eeprom_(memory == ImageMemory::Eeprom)
    {
    }

    bool Read(std::string_view text)
    {
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t lf = text.find('\n', pos);
            const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
            if (end - pos > 1999)
                return false;
            if (!Line(text.substr(pos, end - pos)))
                return false;
            pos = lf == std::string_view::npos ? text.size() : lf + 1;
        }
        return true;
    }

    std::int64_t length = 0;

private:
    bool Line(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() % 2 == 0 || line.size() < 11 || line[0] != ':')
            return true;
        const int count = Pair(line, 1);
        const int high = Pair(line, 3);
        const int low = Pair(line, 5);
        const int type = Pair(line, 7);
        if (count < 0 || high < 0 || low < 0 || type < 0 || line.size() != static_cast<std::size_t>(count) * 2 + 11)
            return false;
        unsigned sum = static_cast<unsigned>(count + high + low + type);
        std::int64_t value = 0;
        if (type == 0) {
            position_ = base_ + (high << 8 | low);
            for (int i = 0; i < count; ++i) {
                const int byte = Pair(line, 9 + 2 * static_cast<std::size_t>(i));
                if (byte < 0 || position_ >= capacity_)
                    return false;
                bytes_[position_++] = static_cast<std::uint8_t>(byte);
                length = position_;
                sum += static_cast<unsigned>(byte);
            }
            if (position_ > capacity_)
                return false;
        } else {
            if ((type == 2 || type == 4) && count != 2)
                return false;
            for (int i = 0; i < count; ++i) {
                const int byte = Pair(line, 9 + 2 * static_cast<std::size_t>(i));
                if (byte < 0)
                    return false;
                value = value << 8 | byte;
                sum += static_cast<unsigned>(byte);
            }
        }
        // A record with good digits counts, even with a wrong checksum: an
        // empty data record moves the loaded length to where it points.
        const int checksum = Pair(line, 9 + 2 * static_cast<std::size_t>(count));
        if (checksum < 0)
            return false;
        length = position_;
        if (((sum + static_cast<unsigned>(checksum)) & 0xFF) != 0)
            return false;
        if (type == 4)
            base_ = (value & 0xFFFF) << 16;
        else if (type == 2)
            base_ = (value & 0xFFFF) << 4;
        if ((type == 4 || type == 2) && eeprom_ && base_ >= 0x810000)
            base_ -= 0x810000;
        return true;
    }

    std::uint8_t* bytes_;
    std::int64_t capacity_;
    bool eeprom_;
    std::int64_t base_ = 0;
    std::int64_t position_ = 0;  // where the next data byte goes
};

Outcome Expected(std::string_view text, std::int32_t capacity, ImageMemory memory)
{
    Outcome outcome;
    outcome.bytes.assign(static_cast<std::size_t>(capacity), kUntouched);
    PlainReader reader(outcome.bytes.data(), capacity, memory);
    const bool ok = reader.Read(text);
    MemoryBuffer buffer{outcome.bytes.data(), 0, capacity};
    outcome.length = FillGrid(buffer, static_cast<std::int32_t>(reader.length));
    if (!ok)
        outcome.messages = "Error in hex-file!\n";
    return outcome;
}

Outcome Load(const std::string& path, std::int32_t capacity, ImageMemory memory)
{
    RecordingSurface surface;
    QuietEvents events;
    ImageFiles files(surface, surface, events);
    Outcome outcome;
    outcome.bytes.assign(static_cast<std::size_t>(capacity), kUntouched);
    MemoryBuffer buffer{outcome.bytes.data(), 0, capacity};
    buffer.memory = memory;
    outcome.length = files.LoadImageFile(path, buffer);
    outcome.messages = surface.messages;
    if (!outcome.messages.empty())
        VELMORA_FUZZ_CHECK(surface.fill == IndicatorColour::Red, outcome.messages);
    return outcome;
}

std::string Describe(const Outcome& got, const Outcome& expected)
{
    std::size_t at = 0;
    while (at < got.bytes.size() && at < expected.bytes.size() && got.bytes[at] == expected.bytes[at])
        ++at;
    return "length " + std::to_string(got.length) + " expected " + std::to_string(expected.length) + ", messages '" +
           got.messages + "' expected '" + expected.messages + "', first differing byte at " + std::to_string(at);
}

// A save of what was loaded, loaded again, gives the same bytes up to the
// saved length (trailing 0xFF are not saved).
void CheckSaveLoadsBack(const Outcome& loaded, std::int32_t capacity)
{
    RecordingSurface surface;
    QuietEvents events;
    ImageFiles files(surface, surface, events);
    std::vector<std::uint8_t> bytes = loaded.bytes;
    MemoryBuffer buffer{bytes.data(), loaded.length, capacity};
    const std::string path = (fuzz::WorkFolder() / "saved.hex").string();
    VELMORA_FUZZ_CHECK(files.SaveImageFile(path, buffer), surface.messages);

    std::int32_t saved = loaded.length;
    while (saved > 1 && loaded.bytes[static_cast<std::size_t>(saved) - 1] == 0xFF)
        --saved;
    const Outcome again = Load(path, capacity, ImageMemory::Flash);
    VELMORA_FUZZ_CHECK(again.messages.empty() && again.length == saved,
                       "loaded back " + std::to_string(again.length) + " of " + std::to_string(saved));
    VELMORA_FUZZ_CHECK(std::equal(again.bytes.begin(), again.bytes.begin() + saved, loaded.bytes.begin()),
                       "saved bytes differ");
    VELMORA_FUZZ_CHECK(std::all_of(again.bytes.begin() + saved, again.bytes.end(),
                                   [](std::uint8_t b) { return b == kUntouched; }),
                       "bytes past the saved length");
}

// The codec itself, given the text in two pieces as a read in chunks gives
// it (the first piece's rest comes again with the second): the same as the
// whole file.
Outcome TakeInTwo(std::string_view text, std::size_t cut, std::int32_t capacity, ImageMemory memory)
{
    QuietEvents events;
    Outcome outcome;
    outcome.bytes.assign(static_cast<std::size_t>(capacity), kUntouched);
    IntelHexReader reader(outcome.bytes.data(), capacity, memory, events);
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t first = reader.Take(data, cut, false);
    VELMORA_FUZZ_CHECK(first <= cut, "took more than the first piece");
    reader.Take(data + first, text.size() - first, true);
    MemoryBuffer buffer{outcome.bytes.data(), 0, capacity};
    outcome.length = FillGrid(buffer, static_cast<std::int32_t>(reader.Length()));
    if (reader.Status() != HexStatus::Ok)
        outcome.messages = "Error in hex-file!\n";
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const HexDecoder best = SelectedHexDecoder();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::WriteWorkFile("image.hex", text.data(), text.size());

    // The EEPROM's size, where addresses past the array are easy to reach,
    // and the Flash's.
    const std::pair<std::int32_t, ImageMemory> images[] = {{kEepromCapacity, ImageMemory::Eeprom},
                                                           {kFlashCapacity, ImageMemory::Flash}};
    for (const auto& [capacity, memory] : images) {
        const Outcome expected = Expected(text, capacity, memory);
        for (const HexDecoder decoder : kDecoders) {
            if (!SelectHexDecoder(decoder))
                continue;
            const std::string form = "decoder " + std::to_string(static_cast<int>(decoder)) + ", capacity " +
                                     std::to_string(capacity);
            const Outcome got = Load(path, capacity, memory);
            VELMORA_FUZZ_CHECK(got == expected, form + ": " + Describe(got, expected));
            if (capacity == kEepromCapacity && size > 0) {
                const std::size_t cut = data[0] * size / 256;
                const Outcome pieces = TakeInTwo(text, cut, capacity, memory);
                VELMORA_FUZZ_CHECK(pieces == expected,
                                   form + ", cut at " + std::to_string(cut) + ": " + Describe(pieces, expected));
            }
        }
        SelectHexDecoder(best);
        if (expected.messages.empty())
            CheckSaveLoadsBack(expected, capacity);
    }

    return 0;
}
