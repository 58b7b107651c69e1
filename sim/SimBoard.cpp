#include "sim/SimBoard.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "sim/BoardSettings.h"
#include "sim/ChipImage.h"
#include "sim/CommandLine.h"
#include "sim/DeviceCatalog.h"
#include "sim/Operations.h"

namespace velmora::sim {

namespace {

constexpr const char* kIndent = "         ";
// Without -P the real tool takes default_serial of its catalog; the demo
// catalog and the board both say com1.
constexpr const char* kDefaultPort = "com1";

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string SignatureBytes(const Signature& signature, const char* format)
{
    char text[16];
    std::snprintf(text, sizeof text, format, signature[0], signature[1], signature[2]);
    return text;
}

// A UPDI chip whose lock holds anything but its unlocked value.
bool Locked(const ChipImage& chip, const ModernChip& modern)
{
    const std::vector<std::uint8_t>& lock = chip.Memory(kLock);
    return !lock.empty() && !std::equal(lock.begin(), lock.end(), modern.unlocked.begin(),
                                        modern.unlocked.end());
}

// The tool's last words, printed after a failure as after a success; only the
// exit status tells them apart.
int Done(std::ostream& err, const SimOptions& options, const DialectTexts& texts, int status)
{
    if (options.quiet < 2)
        err << texts.closing;
    err.flush();
    return status;
}

int NotResponding(std::ostream& err, const SimOptions& options, const DialectTexts& texts,
                  const TextFields& fields)
{
    if (*texts.notRespondingAttempt != '\0') {
        for (int attempt = 1; attempt <= 10; ++attempt) {
            TextFields withAttempt = fields;
            withAttempt.emplace_back("n", std::to_string(attempt));
            err << FillText(texts.notRespondingAttempt, withAttempt);
        }
    }
    err << FillText(texts.notResponding, fields);
    return Done(err, options, texts, 1);
}

// What the signature line says about the chip's signature: the ids and
// descriptions of the parts that have it, in catalog order.
TextFields SignatureFields(const DeviceCatalog& catalog, const Signature& signature)
{
    std::string probably;
    std::string names;
    for (const PartEntry& entry : catalog.parts) {
        if (entry.signature != signature)
            continue;
        if (probably.empty())
            probably = " (probably " + entry.id + ")";
        names += (names.empty() ? " (" : ", ") + entry.desc;
    }
    if (!names.empty())
        names += ")";
    return {{"sig", SignatureBytes(signature, "0x%02x%02x%02x")},
            {"bytes", SignatureBytes(signature, "%02X %02X %02X")},
            {"probably", probably},
            {"names", names}};
}

int Run(const SimOptions& options, std::ostream& err, std::ostream& out)
{
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::current_path(ignored);

    if (options.verbose > 0)
        err << "\navrdude-sim: the simulated programmer and chip of Velmora\n\n";

    DeviceCatalog catalog;
    if (!LoadDeviceCatalog(options.configFile, catalog)) {
        if (!std::ifstream(options.configFile))
            err << "avrdude: can't open config file \"" << options.configFile
                << "\": " << std::strerror(errno) << "\n";
        err << "avrdude: error reading system wide configuration file \"" << options.configFile
            << "\"\n";
        return 1;
    }
    std::vector<std::string> warnings;
    const BoardSettings board = LoadBoardSettings(folder, warnings);
    for (const std::string& warning : warnings)
        err << warning << "\n";
    const DialectTexts& texts = TextsOf(board.dialect);

    if (options.partGiven && options.part == "?") {
        err << "\nValid parts are:\n" << PartListText(catalog) << "\n";
        return 1;
    }
    if (options.programmer == "?") {
        err << "\nValid programmers are:\n" << ProgrammerListText(catalog) << "\n";
        return 1;
    }
    if (options.programmer.empty()) {
        err << "avrdude: no programmer has been specified on the command line or the config "
               "file\n"
            << kIndent << "Specify a programmer using the -c option and try again\n";
        return 1;
    }
    const ProgrammerEntry* programmer = FindProgrammer(catalog, options.programmer);
    // A generation before 7.2 has no dryrun programmer and no use for one.
    if (programmer != nullptr && programmer->dryrun && !texts.dryrun)
        programmer = nullptr;
    if (programmer == nullptr) {
        // No closing line: the tool ends before it has anything to close.
        err << FillText(texts.unknownProgrammer,
                        {{"id", options.programmer}, {"programmers", ProgrammerListText(catalog)}});
        return 1;
    }
    if (!options.partGiven) {
        err << "avrdude: No AVR part has been specified, use \"-p Part\"\n\n"
            << "Valid parts are:\n"
            << PartListText(catalog) << "\n";
        return 1;
    }
    const PartEntry* part = FindPart(catalog, options.part);
    if (part == nullptr) {
        err << FillText(texts.unknownPart, {{"id", options.part}, {"parts", PartListText(catalog)}});
        return texts.closingAfterUnknownPart ? Done(err, options, texts, 1) : 1;
    }
    if (*texts.unknownMemoryEarly != '\0') {
        for (const UpdateRequest& update : options.updates) {
            if (update.terminalLine)
                continue;
            // Where the generation skips a memory of another part at its turn,
            // only a name no part has is refused here.
            const bool unknown = *texts.memoryNotDefined != '\0'
                                     ? !MemoryKnownToAnyPart(catalog, update.memory)
                                     : !LocateMemory(*part, update.memory);
            if (unknown) {
                err << FillText(texts.unknownMemoryEarly, {{"mem", update.memory}});
                return Done(err, options, texts, 1);
            }
        }
    }

    // The dryrun programmer plays a new chip of the -p part and needs no port.
    const bool dryrun = programmer->dryrun;
    const std::string port = options.portGiven ? options.port : kDefaultPort;
    if (options.verbose > 0) {
        err << kIndent << "Using Port                    : " << port << "\n"
            << kIndent << "Using Programmer              : " << programmer->id << "\n"
            << kIndent << "AVR Part                      : " << part->desc << "\n\n";
    }
    const TextFields portFields{{"port", port}, {"pgm", programmer->id}};
    if (!dryrun && !PortOpens(board, port)) {
        const bool usb = *texts.usbMissing != '\0' && EqualNoCase(port, "usb");
        err << FillText(usb ? texts.usbMissing : texts.portMissing, portFields);
        return Done(err, options, texts, 1);
    }
    if (!dryrun && board.hang) {
        // Like a programmer that never answers; ends only when killed, or when
        // the program folder it runs in is gone.
        (void)PauseOnBoard(-1, folder);
        return 1;
    }

    const PartEntry* chipPart = dryrun ? part : FindPart(catalog, board.chip);
    if (chipPart == nullptr || !chipPart->signature) {
        err << "avrdude-sim: the board's chip \"" << board.chip << "\" is not a part of "
            << options.configFile << " with a signature; check " << kBoardSettingsFile << "\n";
        return NotResponding(err, options, texts, portFields);
    }
    if (!dryrun && !board.responding)
        return NotResponding(err, options, texts, portFields);

    std::vector<std::string> chipWarnings;
    ChipImage chip = dryrun ? ChipImage::Fresh(*chipPart)
                            : LoadChipImage(folder / kChipStateFile, *chipPart, chipWarnings);
    for (const std::string& warning : chipWarnings)
        err << warning << "\n";
    const ModernChip* modern = FindModernChip(chipPart->id);
    // Fuses written in an earlier run have taken effect since: a programming
    // pin given away leaves a chip that answers no more (ModernChips.h).
    const bool serialUpdi = programmer->type == "serialupdi" && *texts.serialUpdiDeaf != '\0';
    if (modern != nullptr && ((modern->pinWorksWhile && !chip.Holds(*modern->pinWorksWhile)) ||
                              (modern->lostWhen && chip.Holds(*modern->lostWhen)))) {
        if (!serialUpdi)
            return NotResponding(err, options, texts, portFields);
        const long baud = options.baud > 0 ? options.baud / 2 : 57600;
        err << FillText(texts.serialUpdiDeaf, {{"baud", std::to_string(baud)}});
        return Done(err, options, texts, 1);
    }
    const bool locked = modern != nullptr && modern->lock == LockKind::Key && Locked(chip, *modern);
    if (locked && serialUpdi)
        err << texts.serialUpdiLocked;

    if (options.quiet < 2)
        err << texts.initialized;
    if (options.quiet == 0 && !texts.barsOnlyPast32Bytes)
        err << "\nReading | " << std::string(50, '#') << " | 100% 0.00s\n\n";

    Session session{options, *part, chip, board, folder, err, out, texts, modern};
    bool erase = options.erase;
    if (locked) {
        // A locked UPDI chip answers no signature. avrdude 7.3 (main.c) then
        // erases it where -e asks and reads the signature again; otherwise
        // the run ends.
        if (erase && !options.noWrite) {
            erase = false;
            if (EraseChip(session, true) == OpResult::BoardGone)
                return 1;
        } else {
            if (erase)
                err << texts.warningPrefix
                    << "conflicting -e and -n options specified, NOT erasing chip\n";
            err << (options.force ? texts.lockedForced : texts.lockedStops);
            return Done(err, options, texts, 1);
        }
    }
    const Signature chipSignature = *chipPart->signature;
    const Signature expected = part->signature.value_or(Signature{0, 0, 0});
    const bool mismatch = expected != chipSignature;
    const bool showSignature = texts.signatureOnlyOnMismatch ? mismatch || options.verbose > 0
                                                             : options.quiet < 2;
    if (showSignature)
        err << FillText(texts.signature, SignatureFields(catalog, chipSignature));
    if (mismatch) {
        const TextFields fields{{"desc", part->desc},
                                {"expected", SignatureBytes(expected, "%02X %02X %02X")}};
        if (!options.force) {
            err << FillText(texts.mismatchStops, fields);
            return Done(err, options, texts, 1);
        }
        err << FillText(texts.mismatchForced, fields);
    }

    if (!erase && !options.erase && !options.noAutoErase && !options.noWrite) {
        for (const UpdateRequest& update : options.updates) {
            const std::optional<MemoryRef> memory =
                update.terminalLine ? std::nullopt : LocateMemory(*part, update.memory);
            if (update.op == UpdateOp::Write && memory && memory->area == MemoryArea::Record &&
                memory->index == kFlash) {
                err << "avrdude: NOTE: FLASH memory has been specified, an erase cycle will be "
                       "performed\n"
                    << kIndent << "To disable this feature, specify the -D option.\n";
                erase = true;
                break;
            }
        }
    }

    int status = 0;
    OpResult result = OpResult::Done;
    if (erase)
        result = EraseChip(session);
    for (std::size_t i = 0; result == OpResult::Done && i < options.updates.size(); ++i)
        result = DoStep(session, options.updates[i]);
    if (result == OpResult::BoardGone)
        return 1;
    if (result == OpResult::Failed)
        status = 1;

    // The dryrun programmer keeps nothing between runs.
    if (session.chipChanged && !dryrun) {
        std::string problem;
        if (!SaveChipImage(folder / kChipStateFile, chip, problem)) {
            err << "avrdude-sim: the chip's memories could not be kept: " << problem << "\n";
            status = 1;
        }
    }
    if (!options.noSafemode && options.quiet < 2)
        err << texts.safemode;
    return Done(err, options, texts, status);
}

}  // namespace

int RunSimTool(const std::vector<std::string>& args, std::ostream& err, std::ostream& out)
{
    // The generation the board plays decides which options there are; its
    // settings are read again, with their warnings, once the run starts.
    std::vector<std::string> ignored;
    std::error_code noFolder;
    const std::filesystem::path folder = std::filesystem::current_path(noFolder);
    const DialectTexts& texts = TextsOf(LoadBoardSettings(folder, ignored).dialect);
    ParsedCommandLine parsed = ParseCommandLine(args, texts);
    if (!parsed.options) {
        err << parsed.error << std::flush;
        // Newer generations end with status 0 after printing their usage.
        return parsed.usageShown ? texts.badOptionStatus : 1;
    }
    const SimOptions& options = *parsed.options;
    if (options.logFile.empty())
        return Run(options, err, out);

    std::ofstream log(options.logFile, std::ios::trunc);
    if (!log) {
        err << "avrdude: Cannot create log file \"" << options.logFile
            << "\": " << std::strerror(errno) << "\n";
        return 1;
    }
    log << std::unitbuf;
    return Run(options, log, out);
}

}  // namespace velmora::sim
