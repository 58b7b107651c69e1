// The wording of avrdude 8.1, taken from runs of the real tool: "Error: " and
// "Warning: " in front of failures, a capital A in the closing line, the
// signature only when it is not the chosen part's, one line per write.
#include "sim/Dialect.h"

namespace velmora::sim {

extern const DialectTexts kTexts81;

const DialectTexts kTexts81 = {
    .closing = "\nAvrdude done.  Thank you.\n",
    .badOptionStatus = 0,
    .usage = nullptr,
    .terminalOption = true,
    .dryrun = true,
    .barsOnlyPast32Bytes = true,

    .unknownProgrammer = "Error: cannot find programmer id {id}\n"
                         "use -c? to see all possible programmers\n",
    .unknownPart = "\nError: AVR part {id} not found\n\nValid parts are:\n{parts}\n",
    .closingAfterUnknownPart = true,
    .unknownMemoryEarly = "Error: unknown memory {mem} in -U {mem}:...\n",
    .memoryNotDefined = "Warning: skipping -U {mem}:... as memory not defined for part {desc}\n",
    .portMissing = "OS error: cannot open port {port}: No such file or directory\n"
                   "Error: unable to open port {port} for programmer {pgm}\n",
    .usbMissing = "Error: cannot find USB device with vid=0x16c0 pid=0x5dc "
                  "vendor='www.fischl.de' product='USBasp'\n"
                  "Error: unable to open port {port} for programmer {pgm}\n",
    .notRespondingAttempt = "Error: programmer is not responding\n"
                            "Warning: attempt {n} of 10: not in sync: resp=0x00\n",
    .notResponding = "Error: unable to open port {port} for programmer {pgm}\n",

    .initialized = "",
    .signature = "Device signature = {bytes}{names}\n",
    .signatureOnlyOnMismatch = true,
    .mismatchStops = "Error: expected signature for {desc} is {expected}\n"
                     "  - double check chip or use -F to carry on regardless\n",
    .mismatchForced = "Warning: expected signature for {desc} is {expected}\n",
    .lockedStops = "  - double check chip or use -F to carry on regardless\n",
    .lockedForced = "Error: unable to read signature data, rc=-3\n",
    // avrdude 7.3's lines (serialupdi.c, main.c) with 8.1's prefixes and
    // indentation as its recorded signature lines show them; no 8.1 run of
    // these was recorded.
    .serialUpdiLocked = "Error: timeout waiting for device to unlock\n"
                        "Error: unable to enter NVM programming mode: device is locked\n",
    .serialUpdiDeaf = "Error: UPDI link initialization failed\n"
                      "Error: initialization failed, rc=-1\n"
                      "  - double check the connections and try again\n"
                      "  - use -b to set lower baud rate, e.g. -b {baud}\n"
                      "  - use -F to override this check\n",

    .erasing = "",
    .processing = "\nProcessing {update}\n",

    .readingMemory = "Reading {mem} memory ...\n",
    .writingOutput = "Writing {count} to output file {file}\n",
    .dashDKeepsTrailingFF = true,
    .hexDigitsAsNeeded = true,

    .readingInputBefore = "",
    .readingInputAfter = "Reading {count} for {mem} from input file {file}\n",
    .writing = "Writing {count}{value} to {mem}",
    .written = ", {count} written",
    .writeEnd = "\n",
    .verifying = "",
    .verifyingCompare = "",
    .verified = ", {n} verified\n",
    .verifyMismatch = "\nWarning: {mem} verification mismatch\n"
                      "  device {dev} != input {in} at addr {addr} (error)\n"
                      "Error: {mem} verification mismatch\n",

    .safemode = "",
    .errorPrefix = "Error: ",
    .warningPrefix = "Warning: ",
};

}  // namespace velmora::sim
