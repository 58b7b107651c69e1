#include "sim/Operations.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <optional>
#include <sstream>

#include "sim/FileFormats.h"

namespace velmora::sim {

namespace {

// The real tool indents continuation lines by the width of "avrdude: ".
constexpr const char* kIndent = "         ";

bool IsLockOrFuse(int index) { return index >= kLock && index <= kLfuse; }

std::string Name(int index) { return std::string(kMemoryNames[index]); }

std::string Hex4(std::size_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%04zx", value);
    return text;
}

std::string Hex2(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// The bar the real tool draws without -q; it is all the "progress" there is.
void ShowProgress(Session& session, const char* what)
{
    if (session.options.quiet > 0)
        return;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2fs", session.board.delayMs / 1000.0);
    session.err << "\n" << what << " | " << std::string(50, '#') << " | 100% " << seconds
                << "\n\n";
}

bool Pause(Session& session) { return PauseOnBoard(session.board.delayMs, session.folder); }

bool Talkative(const Session& session) { return session.options.quiet < 2; }

// Writes one of the dialect's texts, unless -q -q asked for silence.
void Say(Session& session, const char* text, const TextFields& fields = {})
{
    if (Talkative(session) && *text != '\0')
        session.err << FillText(text, fields);
}

std::string Fail(const Session& session, std::string_view classicLine)
{
    return ErrorLine(session.texts, classicLine);
}

// A single byte is shown with its value: " (0xFF)".
std::string SingleValue(const std::vector<std::uint8_t>& bytes, std::size_t length)
{
    if (length != 1 || bytes.empty())
        return {};
    char text[16];
    std::snprintf(text, sizeof text, " (0x%02X)", bytes[0]);
    return text;
}

std::string LastAddress(std::size_t length)
{
    if (length <= 1)
        return "0";
    char text[24];
    std::snprintf(text, sizeof text, "0x%zx", length - 1);
    return text;
}

char FormatLetter(FileFormat format)
{
    switch (format) {
    case FileFormat::Auto: return 'a';
    case FileFormat::Raw: return 'r';
    case FileFormat::HexText: return 'h';
    case FileFormat::Immediate: return 'm';
    case FileFormat::IntelHex: return 'i';
    }
    return 'r';
}

char OpLetter(UpdateOp op)
{
    return op == UpdateOp::Write ? 'w' : op == UpdateOp::Verify ? 'v' : 'r';
}

// What the tool reads of a memory laid out as the -p part has it. A chip
// smaller than that layout (only with -F) answers 0xFF past its end.
std::vector<std::uint8_t> ReadChip(const Session& session, int index, std::size_t size)
{
    const std::vector<std::uint8_t>& memory = session.chip.Memory(index);
    std::vector<std::uint8_t> bytes(size, 0xFF);
    for (std::size_t i = 0; i < size && i < memory.size(); ++i)
        bytes[i] = memory[i];
    return bytes;
}

void WriteChip(Session& session, int index, const std::vector<std::uint8_t>& bytes,
               std::size_t length)
{
    std::vector<std::uint8_t>& memory = session.chip.Memory(index);
    // A write can only program lock bits (to 0); only a chip erase sets them
    // back to 1, so a bit already programmed stays so and the verification
    // that follows reports it, as it does on a real chip.
    const bool programOnly = index == kLock || index == kLockbits;
    for (std::size_t i = 0; i < length && i < bytes.size() && i < memory.size(); ++i)
        memory[i] = programOnly ? static_cast<std::uint8_t>(memory[i] & bytes[i]) : bytes[i];
    session.chipChanged = true;
}

// Resolves the memory of a -U argument and its size, or says why not.
std::optional<std::pair<int, std::size_t>> ResolveMemory(Session& session,
                                                         const UpdateRequest& update)
{
    const int index = LocateMemory(session.part.memories, update.memory);
    if (index < 0) {
        session.err << "\"" << update.memory << "\" memory type not defined for part \""
                    << session.part.desc << "\"\n";
        return std::nullopt;
    }
    const std::size_t size = CatalogMemorySize(session.part.memories, index);
    if (size == 0) {
        session.err << "avrdude-sim: the size of the " << Name(index) << " memory of "
                    << session.part.desc << " in avrdude.conf is not a number\n";
        return std::nullopt;
    }
    return std::make_pair(index, size);
}

std::optional<std::string> ReadWholeFile(const std::string& file, std::string& error)
{
    if (file == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        return text.str();
    }
    // A folder opens like a file here and then reads as empty; it must not
    // pass for an empty image.
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        error = std::strerror(EISDIR);
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = "read error";
        return std::nullopt;
    }
    return text.str();
}

// Loads the data of a write or verify: the file, or the value itself for "m".
// Prints the tool's messages; nothing when it failed.
std::optional<std::vector<std::uint8_t>> LoadInput(Session& session, const UpdateRequest& update,
                                                   int index, std::size_t size)
{
    std::ostream& err = session.err;
    const std::string& file = update.file;
    const std::string failed = Fail(session, "avrdude: read from file '" + file + "' failed\n");
    Say(session, session.texts.readingInputBefore, {{"file", file}});

    DecodedImage image;
    if (update.format == FileFormat::Immediate) {
        image = ParseByteList(file, "immediate mode");
    } else {
        std::string problem;
        std::optional<std::string> text = ReadWholeFile(file, problem);
        if (!text) {
            err << Fail(session, "avrdude: can't open input file " + file + ": " + problem + "\n")
                << failed;
            return std::nullopt;
        }
        FileFormat format = update.format;
        if (format == FileFormat::Auto) {
            format = LooksLikeIntelHex(*text) ? FileFormat::IntelHex : FileFormat::Raw;
            if (Talkative(session))
                err << "avrdude: input file " << file << " auto detected as "
                    << (format == FileFormat::IntelHex ? "Intel Hex" : "raw binary") << "\n";
        }
        if (format == FileFormat::Raw)
            image.bytes = std::vector<std::uint8_t>(text->begin(), text->end());
        else if (format == FileFormat::HexText)
            image = ParseByteList(*text, "file " + file);
        else
            image = ParseIntelHex(*text, file, size);
    }
    if (!image.bytes) {
        err << image.error << failed;
        return std::nullopt;
    }
    if (image.bytes->size() > size) {
        err << "avrdude: ERROR: input file " << file << " holds " << image.bytes->size()
            << " bytes, more than the " << size << " bytes of " << Name(index) << " memory\n"
            << failed;
        return std::nullopt;
    }
    return image.bytes;
}

// The number of bytes of an input image that the tool programs and verifies.
std::size_t InputLength(int index, std::vector<std::uint8_t>& bytes, std::size_t size)
{
    if (index != kFlash)
        return bytes.size();
    const std::size_t length = std::min(FlashUsedLength(bytes), size);
    if (bytes.size() < length)
        bytes.resize(length, 0xFF);
    return length;
}

bool Verify(Session& session, int index, const std::vector<std::uint8_t>& expected,
            std::size_t length, const std::string& file)
{
    std::ostream& err = session.err;
    const std::string name = Name(index);
    const TextFields fields{{"mem", name},
                            {"file", file},
                            {"n", std::to_string(length)},
                            {"count", ByteCount(length)}};
    Say(session, session.texts.verifying, fields);
    // A byte that can be written but not read (the AT90S lock bits) fails
    // its verification, as it does with the real tool; -V avoids it.
    if (IsLockOrFuse(index) && (session.part.memories[index] & kReadFlag) == 0) {
        err << session.texts.writeEnd << "avr_read(): error reading address 0x0000\n"
            << "    read operation not supported for memory \"" << name << "\"\n"
            << Fail(session, "avrdude: failed to read all of " + name + " memory, rc=-2\n");
        return false;
    }
    ShowProgress(session, "Reading");
    const std::vector<std::uint8_t> actual =
        ReadChip(session, index, CatalogMemorySize(session.part.memories, index));
    Say(session, session.texts.verifyingCompare);
    for (std::size_t i = 0; i < length; ++i) {
        if (actual[i] != expected[i]) {
            err << FillText(session.texts.verifyMismatch, {{"mem", name},
                                                           {"addr", Hex4(i)},
                                                           {"dev", Hex2(actual[i])},
                                                           {"in", Hex2(expected[i])}});
            return false;
        }
    }
    Say(session, session.texts.verified, fields);
    return true;
}

OpResult ReadToFile(Session& session, const UpdateRequest& update, int index, std::size_t size)
{
    std::ostream& err = session.err;
    const std::string name = Name(index);
    if (IsLockOrFuse(index) && (session.part.memories[index] & kReadFlag) == 0) {
        err << "avr_read_byte(): operation not supported on memory type \"" << name << "\"\n"
            << Fail(session, "avrdude: failed to read all of " + name + " memory, rc=-1\n");
        return OpResult::Failed;
    }
    Say(session, session.texts.readingMemory, {{"mem", name}});
    ShowProgress(session, "Reading");
    if (!Pause(session))
        return OpResult::BoardGone;

    std::vector<std::uint8_t> bytes = ReadChip(session, index, size);
    // Later generations take -D as -A too: the whole Flash, 0xFF bytes and all.
    const bool keepAll = session.texts.dashDKeepsTrailingFF && session.options.noAutoErase;
    if (index == kFlash && !keepAll)
        bytes.resize(std::min(FlashUsedLength(bytes), bytes.size()));

    const std::string failed = Fail(session, "avrdude: write to file '" + update.file + "' failed\n");
    if (update.format == FileFormat::Immediate) {
        err << Fail(session, "avrdude: Invalid file format 'immediate' for output\n") << failed;
        return OpResult::Failed;
    }
    Say(session, session.texts.writingOutput,
        {{"file", update.file == "-" ? std::string("<stdout>") : update.file},
         {"count", ByteCount(bytes.size())}});
    std::string text;
    if (update.format == FileFormat::HexText)
        text = HexTextOf(bytes);
    else if (update.format == FileFormat::IntelHex)
        text = IntelHexOf(bytes);
    else
        text.assign(bytes.begin(), bytes.end());

    if (update.file == "-") {
        session.out << text << std::flush;
        return OpResult::Done;
    }
    std::ofstream file(update.file, std::ios::binary | std::ios::trunc);
    if (!file) {
        err << Fail(session, "avrdude: can't open output file " + update.file + ": " +
                                 std::strerror(errno) + "\n")
            << failed;
        return OpResult::Failed;
    }
    file << text;
    if (!file.flush()) {
        err << failed;
        return OpResult::Failed;
    }
    return OpResult::Done;
}

OpResult WriteFromFile(Session& session, const UpdateRequest& update, int index, std::size_t size)
{
    std::ostream& err = session.err;
    const std::string name = Name(index);
    std::optional<std::vector<std::uint8_t>> bytes = LoadInput(session, update, index, size);
    if (!bytes)
        return OpResult::Failed;
    const std::size_t length = InputLength(index, *bytes, size);
    const TextFields fields{{"mem", name},
                            {"file", update.file},
                            {"n", std::to_string(length)},
                            {"count", ByteCount(length)},
                            {"last", LastAddress(length)},
                            {"value", SingleValue(*bytes, length)}};
    Say(session, session.texts.readingInputAfter, fields);
    Say(session, session.texts.writing, fields);
    // The signature and calibration bytes are burnt in at the factory; lock and
    // fuse bytes follow their catalog entry.
    const bool readOnly = index == kSignature || index == kCalibration;
    if (readOnly || (IsLockOrFuse(index) && (session.part.memories[index] & kWriteFlag) == 0)) {
        err << session.texts.writeEnd
            << "avr_write_byte(): write not supported for memory type \"" << name << "\"\n"
            << Fail(session, "avrdude: failed to write " + name + " memory, rc=-1\n");
        return OpResult::Failed;
    }
    ShowProgress(session, "Writing");
    if (!Pause(session))
        return OpResult::BoardGone;
    if (!session.options.noWrite)
        WriteChip(session, index, *bytes, length);
    Say(session, session.texts.written, fields);

    if (session.options.noVerify || session.options.noWrite) {
        Say(session, session.texts.writeEnd);
        return OpResult::Done;
    }
    return Verify(session, index, *bytes, length, update.file) ? OpResult::Done
                                                                : OpResult::Failed;
}

OpResult VerifyAgainstFile(Session& session, const UpdateRequest& update, int index,
                           std::size_t size)
{
    std::optional<std::vector<std::uint8_t>> bytes = LoadInput(session, update, index, size);
    if (!bytes)
        return OpResult::Failed;
    const std::size_t length = InputLength(index, *bytes, size);
    Say(session, session.texts.readingInputAfter,
        {{"mem", Name(index)}, {"file", update.file}, {"count", ByteCount(length)},
         {"last", LastAddress(length)}});
    if (!Pause(session))
        return OpResult::BoardGone;
    return Verify(session, index, *bytes, length, update.file) ? OpResult::Done
                                                                : OpResult::Failed;
}

}  // namespace

int LocateMemory(const PartMemoryInfo& memories, std::string_view name)
{
    if (name.empty())
        return -1;
    int match = -1;
    int matches = 0;
    for (int i = 0; i < kMemoryCount; ++i) {
        if (memories[i] == 0)
            continue;
        if (kMemoryNames[i] == name)
            return i;
        if (kMemoryNames[i].substr(0, name.size()) == name) {
            match = i;
            ++matches;
        }
    }
    return matches == 1 ? match : -1;
}

std::size_t FlashUsedLength(const std::vector<std::uint8_t>& bytes)
{
    std::size_t used = bytes.size();
    while (used > 0 && bytes[used - 1] == 0xFF)
        --used;
    return used + (used & 1);
}

OpResult EraseChip(Session& session)
{
    if (session.options.noWrite) {
        session.err << "avrdude: conflicting -e and -n options specified, NOT erasing chip\n";
        return OpResult::Done;
    }
    Say(session, session.texts.erasing);
    if (!Pause(session))
        return OpResult::BoardGone;
    session.chip.Erase();
    session.chipChanged = true;
    return OpResult::Done;
}

OpResult DoUpdate(Session& session, const UpdateRequest& update)
{
    if (session.options.updates.size() > 1) {
        Say(session, session.texts.processing,
            {{"update", update.memory + ":" + OpLetter(update.op) + ":" + update.file + ":" +
                            FormatLetter(update.format)}});
    }
    const std::optional<std::pair<int, std::size_t>> memory = ResolveMemory(session, update);
    if (!memory)
        return OpResult::Failed;
    const auto [index, size] = *memory;
    switch (update.op) {
    case UpdateOp::Read:
        return ReadToFile(session, update, index, size);
    case UpdateOp::Write:
        return WriteFromFile(session, update, index, size);
    case UpdateOp::Verify:
        return VerifyAgainstFile(session, update, index, size);
    }
    return OpResult::Failed;
}

}  // namespace velmora::sim
