#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::sim {

// The avrdude generation whose wording the stand-in writes: `classic` is the
// tool Velmora was first written against; 7.1 is Debian 12's; 8.1 is today's
// release. Velmora has to judge all of them, so the stand-in speaks each one.
enum class Dialect { Classic, V7_1, V8_1 };

// "classic", "7.1", "8.1"; nothing for any other name.
[[nodiscard]] std::optional<Dialect> ParseDialectName(std::string_view name);
[[nodiscard]] const char* DialectName(Dialect dialect);

// What one generation writes, as templates with {name} fields that the
// stand-in fills in (see FillText). An empty template prints nothing. Texts
// are those the tool writes with -q (Velmora always passes it); without -q
// only the progress bars are added.
struct DialectTexts {
    // The last line of a run that got past its command line, failed or not.
    const char* closing;
    // After a command line the tool cannot run: unknown option, status.
    int badOptionStatus;
    // The usage text after getopt's complaint; null: the stand-in's own
    // (UsageText), for a generation whose exact text was not recorded.
    const char* usage;
    // -T runs a terminal line (avrdude 7.2 and later); otherwise getopt
    // refuses the option.
    bool terminalOption;
    // The dryrun programmer (avrdude 7.2 and later): a part of its own that
    // leaves the factory afresh on every run and keeps nothing.
    bool dryrun;
    // Without -q a bar is drawn per memory; this generation draws none for a
    // memory of 32 bytes or fewer.
    bool barsOnlyPast32Bytes;

    // Before the chip is reached. {id}, {programmers}/{parts}: the "Valid
    // ... are:" list. An unknown programmer ends the run without the closing.
    const char* unknownProgrammer;
    const char* unknownPart;
    bool closingAfterUnknownPart;
    // Empty: an unknown -U memory is found when its operation comes up, after
    // the chip was reached. Otherwise it is found before the port is opened.
    // {mem}.
    const char* unknownMemoryEarly;
    // A -U of a memory some part has but this one lacks: {mem}, {desc}; the
    // run goes on. Empty: refused like any unknown memory.
    const char* memoryNotDefined;
    // {port}, {pgm}
    const char* portMissing;
    // The port "usb" when no USB programmer is attached; the device named is
    // the USBasp, the programmer of Velmora's demo. Empty: as `portMissing`.
    const char* usbMissing;
    // A board that never answers: `notRespondingAttempt` ten times ({n}: 1..10)
    // and then `notResponding`.
    const char* notRespondingAttempt;
    const char* notResponding;

    // The chip answers. Signature fields: {sig} "0x1e950f", {probably}
    // " (probably m328p)", {bytes} "1E 95 0F", {names} " (ATmega328P, ...)".
    const char* initialized;
    const char* signature;
    bool signatureOnlyOnMismatch;
    // {desc}: the -p part's description, {expected}: "1E 93 07".
    const char* mismatchStops;
    const char* mismatchForced;
    // A chip whose lock shuts the programmer out answers no signature:
    // without -e and -F the run stops, with -F it fails on the signature.
    const char* lockedStops;
    const char* lockedForced;
    // What the serialupdi programmer says as it meets a locked chip, before
    // the chip counts as initialised, and in place of `notResponding` when
    // the chip does not answer at all ({baud}: the lower rate it suggests).
    const char* serialUpdiLocked;
    const char* serialUpdiDeaf;

    const char* erasing;
    // Before each -U and -T when there are several of them: {update}, "-U
    // flash:w:x.hex:i" or "-T config".
    const char* processing;

    // Reads. {mem}, {file}, {count} "300 bytes" / "1 byte".
    const char* readingMemory;
    const char* writingOutput;
    // Trailing 0xFF bytes of Flash are dropped from a read unless -D is given
    // and this generation takes -D as -A (keep them).
    bool dashDKeepsTrailingFF;
    // The "h" format gives each byte as many digits as it needs ("0x0",
    // "0x7e"); otherwise two ("0x00").
    bool hexDigitsAsNeeded;

    // Writes. {mem}, {file}, {count}, {n} (the plain number), {last} the last
    // address, {value} " (0xFF)" for a single byte.
    const char* readingInputBefore;  // before the file is read, so also when that fails
    const char* readingInputAfter;   // once the file was read
    const char* writing;
    const char* written;
    const char* writeEnd;            // ends the write when no verification follows
    const char* verifying;
    const char* verifyingCompare;    // after the chip was read back
    const char* verified;
    // {addr} "0x0001", {dev} and {in} "0x00": the chip's and the file's byte.
    const char* verifyMismatch;

    const char* safemode;
    // Replaces the leading "avrdude: " of the stand-in's other failure lines.
    const char* errorPrefix;
    const char* warningPrefix;
};

[[nodiscard]] const DialectTexts& TextsOf(Dialect dialect);

using TextFields = std::vector<std::pair<std::string_view, std::string>>;

// The template with each {name} of `fields` replaced by its value; names
// that are not given stay as they are.
[[nodiscard]] std::string FillText(std::string_view text, const TextFields& fields);

// "300 bytes", "1 byte".
[[nodiscard]] std::string ByteCount(std::size_t count);

// A failure line of the stand-in, written with the classic "avrdude: " in
// front, in the dialect's form.
[[nodiscard]] std::string ErrorLine(const DialectTexts& texts, std::string_view classicLine);

}  // namespace velmora::sim
