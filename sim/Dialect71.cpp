// The wording of avrdude 7.1 (Debian 12), taken from runs of the real tool:
// "avrdude error: " and "avrdude warning: " in front of failures, the
// signature on every run that reaches the chip.
#include "sim/Dialect.h"

namespace velmora::sim {

extern const DialectTexts kTexts71;

const DialectTexts kTexts71 = {
    .closing = "\navrdude done.  Thank you.\n\n",
    .badOptionStatus = 0,

    .unknownProgrammer = "\navrdude error: cannot find programmer id {id}\n\n"
                         "Valid programmers are:\n{programmers}\n",
    .unknownPart = "\navrdude error: AVR part {id} not found\n\nValid parts are:\n{parts}\n",
    .closingAfterUnknownPart = true,
    .unknownMemoryEarly = "avrdude error: unknown memory type {mem}\n",
    .portMissing = "avrdude OS error: cannot open port {port}: No such file or directory\n"
                   "avrdude error: unable to open programmer {pgm} on port {port}\n",
    .usbMissing = "avrdude error: cannot find USB device with vid=0x16c0 pid=0x5dc "
                  "vendor='www.fischl.de' product='USBasp'\n"
                  "avrdude error: unable to open programmer {pgm} on port {port}\n",
    .notRespondingAttempt = "avrdude error: programmer is not responding\n"
                            "avrdude warning: attempt {n} of 10: not in sync: resp=0x00\n",
    .notResponding = "avrdude error: unable to open programmer {pgm} on port {port}\n",

    .initialized = "\navrdude: AVR device initialized and ready to accept instructions\n",
    .signature = "avrdude: device signature = {sig}{probably}\n",
    .signatureOnlyOnMismatch = false,
    .mismatchStops = "avrdude error: expected signature for {desc} is {expected}\n"
                     "        double check chip or use -F to override this check\n",
    .mismatchForced = "avrdude warning: expected signature for {desc} is {expected}\n",

    .erasing = "avrdude: erasing chip\n",
    .processing = "",

    .readingMemory = "avrdude: reading {mem} memory ...\n",
    .writingOutput = "avrdude: writing output file {file}\n",
    .dashDKeepsTrailingFF = true,

    .readingInputBefore = "",
    .readingInputAfter = "avrdude: reading input file {file} for {mem}\n"
                         "         with {count} in 1 section within [0, {last}]\n",
    .writing = "avrdude: writing {count} {mem} ...\n",
    .written = "avrdude: {count} of {mem} written\n",
    .writeEnd = "",
    .verifying = "avrdude: verifying {mem} memory against {file}\n",
    .verifyingCompare = "",
    .verified = "avrdude: {count} of {mem} verified\n",
    .verifyMismatch = "avrdude warning: verification mismatch\n"
                      "        device {dev} != input {in} at addr {addr} (error)\n"
                      "avrdude error: verification mismatch\n",

    .safemode = "",
    .errorPrefix = "avrdude error: ",
};

}  // namespace velmora::sim
