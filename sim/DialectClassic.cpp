// The wording of the tool Velmora was first written against; the stand-in's
// default.
#include "sim/Dialect.h"

namespace velmora::sim {

extern const DialectTexts kClassicTexts;

const DialectTexts kClassicTexts = {
    .closing = "\navrdude done.  Thank you.\n\n",
    .badOptionStatus = 1,
    .usage = nullptr,
    .terminalOption = false,
    .dryrun = false,
    .barsOnlyPast32Bytes = false,

    .unknownProgrammer = "\navrdude: Can't find programmer id \"{id}\"\n\n"
                         "Valid programmers are:\n{programmers}\n",
    .unknownPart = "avrdude: AVR Part \"{id}\" not found.\n\nValid parts are:\n{parts}\n",
    .closingAfterUnknownPart = false,
    .unknownMemoryEarly = "",
    .memoryNotDefined = "",
    .portMissing = "avrdude: ser_open(): can't open device \"{port}\": No such file or directory\n",
    .usbMissing = "",
    .notRespondingAttempt = "",
    .notResponding = "avrdude: AVR device not responding\n"
                     "avrdude: initialization failed, rc=-1\n"
                     "         Double check connections and try again, or use -F to override\n"
                     "         this check.\n\n",

    .initialized = "\navrdude: AVR device initialized and ready to accept instructions\n",
    .signature = "avrdude: Device signature = {sig}\n",
    .signatureOnlyOnMismatch = false,
    .mismatchStops = "avrdude: Expected signature for {desc} is {expected}\n"
                     "         Double check chip, or use -F to override this check.\n",
    .mismatchForced = "avrdude: Expected signature for {desc} is {expected}\n",
    .lockedStops = "         Double check chip, or use -F to override this check.\n",
    .lockedForced = "avrdude: error reading signature data, rc=-3\n",
    // The classic tool has no serialupdi programmer.
    .serialUpdiLocked = "",
    .serialUpdiDeaf = "",

    .erasing = "avrdude: erasing chip\n",
    .processing = "",

    .readingMemory = "avrdude: reading {mem} memory:\n",
    .writingOutput = "avrdude: writing output file \"{file}\"\n",
    .dashDKeepsTrailingFF = false,
    .hexDigitsAsNeeded = false,

    .readingInputBefore = "avrdude: reading input file \"{file}\"\n",
    .readingInputAfter = "",
    .writing = "avrdude: writing {mem} ({n} bytes):\n",
    .written = "avrdude: {n} bytes of {mem} written\n",
    .writeEnd = "",
    .verifying = "avrdude: verifying {mem} memory against {file}:\n"
                 "avrdude: load data {mem} data from input file {file}:\n"
                 "avrdude: input file {file} contains {n} bytes\n"
                 "avrdude: reading on-chip {mem} data:\n",
    .verifyingCompare = "avrdude: verifying ...\n",
    .verified = "avrdude: {n} bytes of {mem} verified\n",
    .verifyMismatch = "avrdude: verification error, first mismatch at byte {addr}\n"
                      "         {in} != {dev}\n"
                      "avrdude: verification error; content mismatch\n",

    .safemode = "\navrdude: safemode: Fuses OK\n",
    .errorPrefix = "avrdude: ",
    .warningPrefix = "avrdude: ",
};

}  // namespace velmora::sim
