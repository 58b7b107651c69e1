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
#include "sim/Terminal.h"

namespace velmora::sim {

namespace {

// The real tool indents continuation lines by the width of "avrdude: ".
constexpr const char* kIndent = "         ";

bool IsRecord(const MemoryRef& memory, int index)
{
    return memory.area == MemoryArea::Record && memory.index == index;
}

// The ISP opcodes of a classic part's lock and fuse bytes say whether they
// can be reached; UPDI and TPI reach all of them without opcodes.
bool Reachable(const Session& session, const MemoryRef& memory, std::uint32_t flag)
{
    if (!memory.fuseOrLock || session.part.updiOrTpi || memory.area != MemoryArea::Record)
        return true;
    return (session.part.memories[memory.index] & flag) != 0;
}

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
void ShowProgress(Session& session, const char* what, std::size_t size)
{
    if (session.options.quiet > 0 || (session.texts.barsOnlyPast32Bytes && size <= 32))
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
std::vector<std::uint8_t> ReadChip(const Session& session, const MemoryRef& memory,
                                   std::size_t size)
{
    const std::span<const std::uint8_t> kept = std::as_const(session.chip).Bytes(memory);
    std::vector<std::uint8_t> bytes(size, 0xFF);
    for (std::size_t i = 0; i < size && i < kept.size(); ++i)
        bytes[i] = kept[i];
    return bytes;
}

void WriteChip(Session& session, const MemoryRef& memory, const std::vector<std::uint8_t>& bytes,
               std::size_t length)
{
    const std::span<std::uint8_t> kept = session.chip.Bytes(memory);
    // A write can only program lock bits (to 0); only a chip erase sets them
    // back to 1, so a bit already programmed stays so and the verification
    // that follows reports it, as it does on a real chip. The lock of a UPDI
    // part is a byte or key written whole like a fuse (ModernChips.h).
    const bool lockBits = IsRecord(memory, kLock) || IsRecord(memory, kLockbits);
    const bool programOnly = lockBits && (!session.modern || session.modern->lock == LockKind::TpiBits);
    for (std::size_t i = 0; i < length && i < bytes.size() && i < kept.size(); ++i)
        kept[i] = programOnly ? static_cast<std::uint8_t>(kept[i] & bytes[i]) : bytes[i];
    session.chipChanged = true;
}

// Resolves the memory of a -U argument, or says why not: nothing, and
// `skipped` when the tool passes over a memory the part lacks.
std::optional<MemoryRef> ResolveMemory(Session& session, const UpdateRequest& update, bool& skipped)
{
    std::optional<MemoryRef> memory = LocateMemory(session.part, update.memory);
    if (!memory) {
        if (*session.texts.memoryNotDefined != '\0') {
            // A warning, which -q -q does not silence.
            session.err << FillText(session.texts.memoryNotDefined,
                                    {{"mem", update.memory}, {"desc", session.part.desc}});
            skipped = true;
            return std::nullopt;
        }
        session.err << "\"" << update.memory << "\" memory type not defined for part \""
                    << session.part.desc << "\"\n";
        return std::nullopt;
    }
    if (memory->size == 0) {
        session.err << "avrdude-sim: the size of the " << memory->name << " memory of "
                    << session.part.desc << " in avrdude.conf is not a number\n";
        return std::nullopt;
    }
    return memory;
}

// Lock bits 00 of a TPI chip keep its Flash from being read, 10 and 00 from
// being written (ModernChips.h).
bool TpiLocked(const Session& session, const MemoryRef& memory, bool reading)
{
    if (!session.modern || session.modern->lock != LockKind::TpiBits || !IsRecord(memory, kFlash))
        return false;
    const std::vector<std::uint8_t>& lock = session.chip.Memory(kLockbits);
    const std::uint8_t bits = lock.empty() ? 0x03 : static_cast<std::uint8_t>(lock[0] & 0x03);
    return reading ? bits == 0x00 : bits != 0x03;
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
                                                   const MemoryRef& memory, std::size_t size)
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
            << " bytes, more than the " << size << " bytes of " << memory.name << " memory\n"
            << failed;
        return std::nullopt;
    }
    return image.bytes;
}

// The number of bytes of an input image that the tool programs and verifies.
std::size_t InputLength(const MemoryRef& memory, std::vector<std::uint8_t>& bytes, std::size_t size)
{
    if (!IsRecord(memory, kFlash))
        return bytes.size();
    const std::size_t length = std::min(FlashUsedLength(bytes), size);
    if (bytes.size() < length)
        bytes.resize(length, 0xFF);
    return length;
}

bool Verify(Session& session, const MemoryRef& memory, const std::vector<std::uint8_t>& expected,
            std::size_t length, const std::string& file)
{
    std::ostream& err = session.err;
    const std::string& name = memory.name;
    const TextFields fields{{"mem", memory.shown},
                            {"file", file},
                            {"n", std::to_string(length)},
                            {"count", ByteCount(length)}};
    Say(session, session.texts.verifying, fields);
    // A byte that can be written but not read (the AT90S lock bits) fails
    // its verification, as it does with the real tool; -V avoids it.
    if (!Reachable(session, memory, kReadFlag) || TpiLocked(session, memory, true)) {
        err << session.texts.writeEnd << "avr_read(): error reading address 0x0000\n"
            << "    read operation not supported for memory \"" << name << "\"\n"
            << Fail(session, "avrdude: failed to read all of " + name + " memory, rc=-2\n");
        return false;
    }
    ShowProgress(session, "Reading", memory.size);
    const std::vector<std::uint8_t> actual = ReadChip(session, memory, memory.size);
    Say(session, session.texts.verifyingCompare);
    for (std::size_t i = 0; i < length; ++i) {
        if (actual[i] != expected[i]) {
            err << FillText(session.texts.verifyMismatch, {{"mem", memory.shown},
                                                           {"addr", Hex4(i)},
                                                           {"dev", Hex2(actual[i])},
                                                           {"in", Hex2(expected[i])}});
            return false;
        }
    }
    Say(session, session.texts.verified, fields);
    return true;
}

OpResult ReadToFile(Session& session, const UpdateRequest& update, const MemoryRef& memory,
                    std::size_t size)
{
    std::ostream& err = session.err;
    const std::string& name = memory.name;
    if (!Reachable(session, memory, kReadFlag)) {
        err << "avr_read_byte(): operation not supported on memory type \"" << name << "\"\n"
            << Fail(session, "avrdude: failed to read all of " + name + " memory, rc=-1\n");
        return OpResult::Failed;
    }
    Say(session, session.texts.readingMemory, {{"mem", memory.shown}});
    if (TpiLocked(session, memory, true)) {
        err << "avr_read(): error reading address 0x0000\n"
            << Fail(session, "avrdude: failed to read all of " + name + " memory, rc=-2\n");
        return OpResult::Failed;
    }
    ShowProgress(session, "Reading", size);
    if (!Pause(session))
        return OpResult::BoardGone;

    std::vector<std::uint8_t> bytes = ReadChip(session, memory, size);
    // Later generations take -D as -A too: the whole Flash, 0xFF bytes and all.
    const bool keepAll = session.texts.dashDKeepsTrailingFF && session.options.noAutoErase;
    if (IsRecord(memory, kFlash) && !keepAll)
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
        text = HexTextOf(bytes, session.texts.hexDigitsAsNeeded);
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

OpResult WriteFromFile(Session& session, const UpdateRequest& update, const MemoryRef& memory,
                       std::size_t size)
{
    std::ostream& err = session.err;
    const std::string& name = memory.name;
    std::optional<std::vector<std::uint8_t>> bytes = LoadInput(session, update, memory, size);
    if (!bytes)
        return OpResult::Failed;
    const std::size_t length = InputLength(memory, *bytes, size);
    const TextFields fields{{"mem", memory.shown},
                            {"file", update.file},
                            {"n", std::to_string(length)},
                            {"count", ByteCount(length)},
                            {"last", LastAddress(length)},
                            {"value", SingleValue(*bytes, length)}};
    Say(session, session.texts.readingInputAfter, fields);
    Say(session, session.texts.writing, fields);
    // The signature and calibration bytes are burnt in at the factory; lock and
    // fuse bytes follow their catalog entry.
    const bool readOnly = IsRecord(memory, kSignature) || IsRecord(memory, kCalibration);
    if (readOnly || !Reachable(session, memory, kWriteFlag)) {
        err << session.texts.writeEnd
            << "avr_write_byte(): write not supported for memory type \"" << name << "\"\n"
            << Fail(session, "avrdude: failed to write " + name + " memory, rc=-1\n");
        return OpResult::Failed;
    }
    ShowProgress(session, "Writing", length);
    if (!Pause(session))
        return OpResult::BoardGone;
    // A TPI chip whose lock bits forbid programming takes the bytes and keeps
    // its old ones; the verification says so.
    if (!session.options.noWrite && !TpiLocked(session, memory, false))
        WriteChip(session, memory, *bytes, length);
    Say(session, session.texts.written, fields);

    if (session.options.noVerify || session.options.noWrite) {
        Say(session, session.texts.writeEnd);
        return OpResult::Done;
    }
    return Verify(session, memory, *bytes, length, update.file) ? OpResult::Done
                                                                 : OpResult::Failed;
}

OpResult VerifyAgainstFile(Session& session, const UpdateRequest& update, const MemoryRef& memory,
                           std::size_t size)
{
    std::optional<std::vector<std::uint8_t>> bytes = LoadInput(session, update, memory, size);
    if (!bytes)
        return OpResult::Failed;
    const std::size_t length = InputLength(memory, *bytes, size);
    Say(session, session.texts.readingInputAfter,
        {{"mem", memory.shown}, {"file", update.file}, {"count", ByteCount(length)},
         {"last", LastAddress(length)}});
    if (!Pause(session))
        return OpResult::BoardGone;
    return Verify(session, memory, *bytes, length, update.file) ? OpResult::Done
                                                                 : OpResult::Failed;
}

}  // namespace

std::size_t FlashUsedLength(const std::vector<std::uint8_t>& bytes)
{
    std::size_t used = bytes.size();
    while (used > 0 && bytes[used - 1] == 0xFF)
        --used;
    return used + (used & 1);
}

OpResult EraseChip(Session& session, bool unlocking)
{
    if (session.options.noWrite) {
        session.err << "avrdude: conflicting -e and -n options specified, NOT erasing chip\n";
        return OpResult::Done;
    }
    Say(session, session.texts.erasing);
    if (!Pause(session))
        return OpResult::BoardGone;
    session.chip.Erase(unlocking);
    session.chipChanged = true;
    return OpResult::Done;
}

namespace {

std::string UpdateText(const UpdateRequest& update)
{
    if (update.terminalLine)
        return "-T " + *update.terminalLine;
    return "-U " + update.memory + ":" + OpLetter(update.op) + ":" + update.file + ":" +
           FormatLetter(update.format);
}

OpResult DoUpdate(Session& session, const UpdateRequest& update)
{
    bool skipped = false;
    const std::optional<MemoryRef> memory = ResolveMemory(session, update, skipped);
    if (!memory)
        return skipped ? OpResult::Done : OpResult::Failed;
    switch (update.op) {
    case UpdateOp::Read:
        return ReadToFile(session, update, *memory, memory->size);
    case UpdateOp::Write:
        return WriteFromFile(session, update, *memory, memory->size);
    case UpdateOp::Verify:
        return VerifyAgainstFile(session, update, *memory, memory->size);
    }
    return OpResult::Failed;
}

}  // namespace

OpResult DoStep(Session& session, const UpdateRequest& update)
{
    if (update.terminalLine && session.options.noWrite && !session.terminalSeen)
        Say(session, (session.texts.warningPrefix +
                      std::string("the terminal ignores option -n, that is, it writes to the device\n"))
                         .c_str());
    session.terminalSeen = session.terminalSeen || update.terminalLine.has_value();
    if (session.options.updates.size() > 1)
        Say(session, session.texts.processing, {{"update", UpdateText(update)}});
    if (update.terminalLine)
        return RunTerminalLine(session, *update.terminalLine);
    return DoUpdate(session, update);
}

}  // namespace velmora::sim
