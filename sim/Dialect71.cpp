// The wording of avrdude 7.1 (Debian 12), taken from runs of the real tool:
// "avrdude error: " and "avrdude warning: " in front of failures, the
// signature on every run that reaches the chip.
#include "sim/Dialect.h"

namespace velmora::sim {

extern const DialectTexts kTexts71;

const DialectTexts kTexts71 = {
    .closing = "\navrdude done.  Thank you.\n\n",
    .badOptionStatus = 0,
    // Debian 12's avrdude 7.1 word for word, but for one word each in the
    // lines of -U ("request") and -E ("settings"), which are worded our own
    // way here and in the recordings the tests hold it to.
    .usage =
        "Usage: avrdude [options]\n"
        "Options:\n"
        "  -p <partno>                Specify AVR device\n"
        "  -p <wildcard>/<flags>      Run developer options for matched AVR devices\n"
        "  -b <baudrate>              Override RS-232 baud rate\n"
        "  -B <bitclock>              Specify bit clock period (us)\n"
        "  -C <config-file>           Specify location of configuration file\n"
        "  -c <programmer>            Specify programmer type\n"
        "  -c <wildcard>/<flags>      Run developer options for matched programmers\n"
        "  -A                         Disable trailing-0xff removal from file and AVR read\n"
        "  -D                         Disable auto erase for flash memory; implies -A\n"
        "  -i <delay>                 ISP Clock Delay [in microseconds]\n"
        "  -P <port>                  Specify connection port\n"
        "  -F                         Override invalid signature or initialisation check\n"
        "  -e                         Perform a chip erase\n"
        "  -O                         Perform RC oscillator calibration (see AVR053)\n"
        "  -U <memtype>:r|w|v:<filename>[:format]\n"
        "                             Memory operation request\n"
        "                             Multiple -U options are allowed, each request\n"
        "                             is performed in the order specified\n"
        "  -n                         Do not write anything to the device\n"
        "  -V                         Do not verify\n"
        "  -t                         Enter terminal mode\n"
        "  -E <exitspec>[,<exitspec>] List programmer exit settings\n"
        "  -x <extended_param>        Pass <extended_param> to programmer\n"
        "  -v                         Verbose output; -v -v for more\n"
        "  -q                         Quell progress output; -q -q for less\n"
        "  -l logfile                 Use logfile rather than stderr for diagnostics\n"
        "  -?                         Display this usage\n"
        "\n"
        "avrdude version 7.1, URL: <https://github.com/avrdudes/avrdude>\n",
    .terminalOption = false,
    .dryrun = false,
    .barsOnlyPast32Bytes = false,

    .unknownProgrammer = "\navrdude error: cannot find programmer id {id}\n\n"
                         "Valid programmers are:\n{programmers}\n",
    .unknownPart = "\navrdude error: AVR part {id} not found\n\nValid parts are:\n{parts}\n",
    .closingAfterUnknownPart = true,
    .unknownMemoryEarly = "avrdude error: unknown memory type {mem}\n",
    .memoryNotDefined = "",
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
    .lockedStops = "        double check chip or use -F to override this check\n",
    .lockedForced = "avrdude error: unable to read signature data, rc=-3\n",
    // As avrdude 7.3's serialupdi.c and main.c write them; the board tests
    // meet the same lines from Debian's 7.1 on the simulated UPDI board.
    .serialUpdiLocked = "avrdude error: timeout waiting for device to unlock\n"
                        "avrdude error: unable to enter NVM programming mode: device is locked\n",
    .serialUpdiDeaf = "avrdude error: UPDI link initialization failed\n"
                      "avrdude error: initialization failed, rc=-1\n"
                      "        - double check the connections and try again\n"
                      "        - use -b to set lower baud rate, e.g. -b {baud}\n"
                      "        - use -F to override this check\n",

    .erasing = "avrdude: erasing chip\n",
    .processing = "",

    .readingMemory = "avrdude: reading {mem} memory ...\n",
    .writingOutput = "avrdude: writing output file {file}\n",
    .dashDKeepsTrailingFF = true,
    .hexDigitsAsNeeded = true,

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
    .warningPrefix = "avrdude warning: ",
};

}  // namespace velmora::sim
