// The settings avrdude's terminal command `config` shows for the parts whose
// runs were recorded (avrdude 7.3 and 8.1 with the dryrun programmer, the
// folders 7.3/ and 8.1/ of the recorded modern-part transcripts). Names,
// masks, numbers, factory values and descriptions are those of `config -a`;
// the value descriptions those of `config -a -v -v`, recorded for t1614, t10
// and avr16eb32. The value descriptions of nine settings no recording shows
// (rstpincfg of m4809; bodlevel, clksel, rstpincfg of avr128da48; bodlevel,
// clksel, rstpincfg, updipincfg, mvsyscfg of avr64dd32) are avrdude 7.3's
// own, from the table in its source (avrintel.c) that prints them. avrdude
// keeps one table per family: t3216 and t202 answer with the t1614's
// settings, tcd0cfg included.
#include "sim/ConfigTables.h"

namespace velmora::sim {

namespace {

constexpr ConfigValue kWdtperiod1[] = {
    {0x00, "t_off", "watchdog timer off"},
    {0x01, "t_0s008", "8 cycles (8 ms)"},
    {0x02, "t_0s016", "16 cycles (16 ms)"},
    {0x03, "t_0s032", "32 cycles (32 ms)"},
    {0x04, "t_0s064", "64 cycles (64 ms)"},
    {0x05, "t_0s128", "128 cycles (0.128 s)"},
    {0x06, "t_0s256", "256 cycles (0.256 s)"},
    {0x07, "t_0s512", "512 cycles (0.512 s)"},
    {0x08, "t_1s000", "1K cycles (1.0 s)"},
    {0x09, "t_2s000", "2K cycles (2.0 s)"},
    {0x0a, "t_4s100", "4K cycles (4.1 s)"},
    {0x0b, "t_8s200", "8K cycles (8.2 s)"},
};
constexpr ConfigValue kWdtwindow1[] = {
    {0x00, "t_off", "window mode off"},
    {0x01, "t_0s008", "8 cycles (8 ms)"},
    {0x02, "t_0s016", "16 cycles (16 ms)"},
    {0x03, "t_0s032", "32 cycles (32 ms)"},
    {0x04, "t_0s064", "64 cycles (64 ms)"},
    {0x05, "t_0s128", "128 cycles (0.128 s)"},
    {0x06, "t_0s256", "256 cycles (0.256 s)"},
    {0x07, "t_0s512", "512 cycles (0.512 s)"},
    {0x08, "t_1s000", "1K cycles (1.0 s)"},
    {0x09, "t_2s000", "2K cycles (2.0 s)"},
    {0x0a, "t_4s100", "4K cycles (4.1 s)"},
    {0x0b, "t_8s200", "8K cycles (8.2 s)"},
};
constexpr ConfigValue kBodsleep1[] = {
    {0x00, "bod_disabled", "brownout detection disabled"},
    {0x01, "bod_enabled", "brownout detection enabled"},
    {0x02, "bod_sampled", "brownout detection in sampled mode"},
};
constexpr ConfigValue kBodactive1[] = {
    {0x00, "bod_disabled", "brownout detection disabled"},
    {0x01, "bod_enabled", "brownout detection enabled"},
    {0x02, "bod_sampled", "brownout detection in sampled mode"},
    {0x03, "bod_enabled_wait", "brownout detection enabled with wake-up halted until BOD is ready"},
};
constexpr ConfigValue kBodsampfreq1[] = {
    {0x00, "bod_1khz", "1 kHz sampling frequency"},
    {0x01, "bod_125hz", "125 Hz sampling frequency"},
};
constexpr ConfigValue kBodlevel1[] = {
    {0x00, "bod_1v8", "brownout detection at 1.8 V"},
    {0x02, "bod_2v6", "brownout detection at 2.6 V"},
    {0x07, "bod_4v2", "brownout detection at 4.2 V"},
};
constexpr ConfigValue kFreqsel1[] = {
    {0x01, "fcpu_16mhz", "internal clock running at 16 MHz"},
    {0x02, "fcpu_20mhz", "internal clock running at 20 MHz"},
};
constexpr ConfigValue kOsclock1[] = {
    {0x00, "olock_disabled", "oscillator lock disabled"},
    {0x01, "olock_enabled", "oscillator lock enabled"},
};
constexpr ConfigValue kCmpa1[] = {
    {0x00, "v_0", "compare A default output value 0"},
    {0x01, "v_1", "compare A default output value 1"},
};
constexpr ConfigValue kCmpb1[] = {
    {0x00, "v_0", "compare B default output value 0"},
    {0x01, "v_1", "compare B default output value 1"},
};
constexpr ConfigValue kCmpc1[] = {
    {0x00, "v_0", "compare C default output value 0"},
    {0x01, "v_1", "compare C default output value 1"},
};
constexpr ConfigValue kCmpd1[] = {
    {0x00, "v_0", "compare D default output value 0"},
    {0x01, "v_1", "compare D default output value 1"},
};
constexpr ConfigValue kCmpaen1[] = {
    {0x00, "cpa_disabled", "compare A output disabled"},
    {0x01, "cpa_enabled", "compare A output enabled"},
};
constexpr ConfigValue kCmpben1[] = {
    {0x00, "cpb_disabled", "compare B output disabled"},
    {0x01, "cpb_enabled", "compare B output enabled"},
};
constexpr ConfigValue kCmpcen1[] = {
    {0x00, "cpc_disabled", "compare C output disabled"},
    {0x01, "cpc_enabled", "compare C output enabled"},
};
constexpr ConfigValue kCmpden1[] = {
    {0x00, "cpd_disabled", "compare D output disabled"},
    {0x01, "cpd_enabled", "compare D output enabled"},
};
constexpr ConfigValue kEesave1[] = {
    {0x00, "eex_erased", "EEPROM content is erased during chip erase"},
    {0x01, "eex_preserved", "EEPROM content is preserved during chip erase"},
};
constexpr ConfigValue kRstpincfg1[] = {
    {0x00, "gpio", "GPIO mode"},
    {0x01, "updi", "UPDI mode"},
    {0x02, "rst", "reset mode"},
};
constexpr ConfigValue kCrcsrc1[] = {
    {0x00, "flash", "CRC of entire flash (boot, application code and application data)"},
    {0x01, "boot", "CRC of boot section"},
    {0x02, "bootapp", "CRC of application code and boot sections"},
    {0x03, "nocrc", "disable CRC"},
};
constexpr ConfigValue kSut1[] = {
    {0x00, "sut_0ms", "startup time 0 ms"},
    {0x01, "sut_1ms", "startup time 1 ms"},
    {0x02, "sut_2ms", "startup time 2 ms"},
    {0x03, "sut_4ms", "startup time 4 ms"},
    {0x04, "sut_8ms", "startup time 8 ms"},
    {0x05, "sut_16ms", "startup time 16 ms"},
    {0x06, "sut_32ms", "startup time 32 ms"},
    {0x07, "sut_64ms", "startup time 64 ms"},
};
constexpr ConfigValue kLb1[] = {
    {0x3a, "rwlock", "read and write not allowed"},
    {0xc5, "nolock", "no locks"},
};
constexpr ConfigValue kRstpincfg2[] = {
    {0x00, "gpio", "GPIO mode"},
    {0x01, "rst", "reset mode"},
};
constexpr ConfigValue kWdtperiod2[] = {
    {0x00, "t_off", "watchdog timer off"},
    {0x01, "t_0s008", "8 cycles (8 ms)"},
    {0x02, "t_0s016", "16 cycles (16 ms)"},
    {0x03, "t_0s032", "32 cycles (32 ms)"},
    {0x04, "t_0s064", "64 cycles (64 ms)"},
    {0x05, "t_0s128", "128 cycles (0.128 s)"},
    {0x06, "t_0s256", "256 cycles (0.256 s)"},
    {0x07, "t_0s512", "512 cycles (0.512 s)"},
    {0x08, "t_1s000", "1K cycles (1.0 s)"},
    {0x09, "t_2s000", "2K cycles (2.0 s)"},
    {0x0a, "t_4s000", "4K cycles (4.0 s)"},
    {0x0b, "t_8s000", "8K cycles (8.0 s)"},
};
constexpr ConfigValue kWdtwindow2[] = {
    {0x00, "t_off", "window mode off"},
    {0x01, "t_0s008", "8 cycles (8 ms)"},
    {0x02, "t_0s016", "16 cycles (16 ms)"},
    {0x03, "t_0s032", "32 cycles (32 ms)"},
    {0x04, "t_0s064", "64 cycles (64 ms)"},
    {0x05, "t_0s128", "128 cycles (0.128 s)"},
    {0x06, "t_0s256", "256 cycles (0.256 s)"},
    {0x07, "t_0s512", "512 cycles (0.512 s)"},
    {0x08, "t_1s000", "1K cycles (1.0 s)"},
    {0x09, "t_2s000", "2K cycles (2.0 s)"},
    {0x0a, "t_4s000", "4K cycles (4.0 s)"},
    {0x0b, "t_8s000", "8K cycles (8.0 s)"},
};
constexpr ConfigValue kBodsleep2[] = {
    {0x00, "bod_disabled", "brownout detection disabled"},
    {0x01, "bod_continuous", "brownout detection enabled in continuous mode"},
    {0x02, "bod_sampled", "brownout detection in sampled mode"},
};
constexpr ConfigValue kBodactive2[] = {
    {0x00, "bod_disabled", "brownout detection disabled"},
    {0x01, "bod_continuous", "brownout detection enabled in continuous mode"},
    {0x02, "bod_sampled", "brownout detection in sampled mode"},
    {0x03, "bod_continuous_wait", "brownout detection enabled in continuous mode with wake-up halted until BOD is ready"},
};
constexpr ConfigValue kBodsampfreq2[] = {
    {0x00, "bod_128hz", "128 Hz sampling frequency"},
    {0x01, "bod_32hz", "32 Hz sampling frequency"},
};
constexpr ConfigValue kBodlevel2[] = {
    {0x00, "bod_1v9", "brownout detection at 1.9 V"},
    {0x01, "bod_2v45", "brownout detection at 2.45 V"},
    {0x02, "bod_2v7", "brownout detection at 2.7 V"},
    {0x03, "bod_2v85", "brownout detection at 2.85 V"},
};
constexpr ConfigValue kClksel1[] = {
    {0x00, "oschf", "1-32 MHz internal oscillator"},
    {0x01, "osc32k", "32.768 kHz internal oscillator"},
};
constexpr ConfigValue kRstpincfg3[] = {
    {0x00, "gpio", "GPIO mode"},
    {0x02, "rst", "reset mode"},
};
constexpr ConfigValue kCrcsel1[] = {
    {0x00, "crc16", "enable CRC16"},
    {0x01, "crc32", "enable CRC32"},
};
constexpr ConfigValue kKey1[] = {
    {0x5cc5c55c, "nolock", "no locks"},
    {0xa33a3aa3, "rwlock", "read and write not allowed"},
};
constexpr ConfigValue kUpdipincfg1[] = {
    {0x00, "gpio", "GPIO mode"},
    {0x01, "updi", "UPDI mode"},
};
constexpr ConfigValue kMvsyscfg1[] = {
    {0x01, "dual", "device used in a dual supply configuration"},
    {0x02, "single", "device used in a single supply configuration"},
};
constexpr ConfigValue kBodlevel3[] = {
    {0x00, "bod_disabled", "brownout detection disabled"},
    {0x01, "bod_1v9", "brownout detection at 1.9 V"},
    {0x02, "bod_2v7", "brownout detection at 2.7 V"},
    {0x03, "bod_4v5", "brownout detection at 4.5 V"},
};
constexpr ConfigValue kFreqsel2[] = {
    {0x00, "fcpu_20mhz", "OSCHF running at 20 MHz"},
    {0x01, "fcpu_16mhz", "OSCHF running at 16 MHz"},
};
constexpr ConfigValue kRstpincfg4[] = {
    {0x00, "none", "no external reset"},
    {0x01, "reset", "PF6 configured as reset pin"},
};
constexpr ConfigValue kUpdipincfg2[] = {
    {0x00, "gpio", "PF7 configured as GPIO pin"},
    {0x01, "updi", "PF7 configured as UPDI pin"},
};
constexpr ConfigValue kNvmlevel1[] = {
    {0x02, "nvmaccdis", "NVM access through UPDI disabled"},
    {0x03, "basic", "UPDI and UPDI pins working normally"},
};
constexpr ConfigValue kNvmkey1[] = {
    {0x00, "notact", "not active"},
    {0xb45, "nvmact", "NVM protection active"},
};
constexpr ConfigValue kRstdisbl1[] = {
    {0x00, "gpio_warning_external_reset_disabled", "reset pin configured as GPIO (warning: external reset disabled)"},
    {0x01, "external_reset", "reset pin configured as external reset"},
};
constexpr ConfigValue kWdton1[] = {
    {0x00, "wdt_always_on", "watchdog timer always on"},
    {0x01, "wdt_programmable", "watchdog timer programmable"},
};
constexpr ConfigValue kCkout1[] = {
    {0x00, "gpio", "clock output on GPIO"},
    {0x01, "co_disabled", "clock signal is not output on a pin"},
};
constexpr ConfigValue kLb2[] = {
    {0x00, "prog_ver_disabled", "further programming and verification disabled"},
    {0x02, "prog_disabled", "further programming disabled"},
    {0x03, "no_lock", "no memory lock features enabled"},
};

// tinyAVR 0/1 (t1614, t3216, t202 here)
constexpr ConfigItem kTinyAvr01[] = {
    {"wdtperiod", kWdtperiod1, "wdtcfg", "fuse0", 0x0f, 0x00,
     "watchdog timeout period"},
    {"wdtwindow", kWdtwindow1, "wdtcfg", "fuse0", 0xf0, 0x00,
     "watchdog window timeout period"},
    {"bodsleep", kBodsleep1, "bodcfg", "fuse1", 0x03, 0x00,
     "brownout detection in sleep mode"},
    {"bodactive", kBodactive1, "bodcfg", "fuse1", 0x0c, 0x00,
     "brownout detection in active/idle mode"},
    {"bodsampfreq", kBodsampfreq1, "bodcfg", "fuse1", 0x10, 0x00,
     "brownout detection sampling frequency"},
    {"bodlevel", kBodlevel1, "bodcfg", "fuse1", 0xe0, 0x00,
     "brownout detection level"},
    {"freqsel", kFreqsel1, "osccfg", "fuse2", 0x03, 0x02,
     "oscillator frequency"},
    {"osclock", kOsclock1, "osccfg", "fuse2", 0x80, 0x00,
     "oscillator lock"},
    {"cmpa", kCmpa1, "tcd0cfg", "fuse4", 0x01, 0x00,
     "compare A default output value"},
    {"cmpb", kCmpb1, "tcd0cfg", "fuse4", 0x02, 0x00,
     "compare B default output value"},
    {"cmpc", kCmpc1, "tcd0cfg", "fuse4", 0x04, 0x00,
     "compare C default output value"},
    {"cmpd", kCmpd1, "tcd0cfg", "fuse4", 0x08, 0x00,
     "compare D default output value"},
    {"cmpaen", kCmpaen1, "tcd0cfg", "fuse4", 0x10, 0x00,
     "compare A output"},
    {"cmpben", kCmpben1, "tcd0cfg", "fuse4", 0x20, 0x00,
     "compare B output"},
    {"cmpcen", kCmpcen1, "tcd0cfg", "fuse4", 0x40, 0x00,
     "compare C output"},
    {"cmpden", kCmpden1, "tcd0cfg", "fuse4", 0x80, 0x00,
     "compare D output"},
    {"eesave", kEesave1, "syscfg0", "fuse5", 0x01, 0x00,
     "EEPROM after chip erase"},
    {"rstpincfg", kRstpincfg1, "syscfg0", "fuse5", 0x0c, 0x01,
     "reset pin configuration"},
    {"crcsrc", kCrcsrc1, "syscfg0", "fuse5", 0xc0, 0x03,
     "CRC source"},
    {"sut", kSut1, "syscfg1", "fuse6", 0x07, 0x07,
     "startup time"},
    {"append", {}, "append", "fuse7", 0xff, 0x00,
     "application code section end [# of pages]"},
    {"bootend", {}, "bootend", "fuse8", 0xff, 0x00,
     "boot section end [# of pages]"},
    {"lb", kLb1, "lock", "", 0xff, 0xc5,
     "lock bits"},
};

// megaAVR 0 (m4809)
constexpr ConfigItem kMegaAvr0[] = {
    {"wdtperiod", kWdtperiod1, "wdtcfg", "fuse0", 0x0f, 0x00,
     "watchdog timeout period"},
    {"wdtwindow", kWdtwindow1, "wdtcfg", "fuse0", 0xf0, 0x00,
     "watchdog window timeout period"},
    {"bodsleep", kBodsleep1, "bodcfg", "fuse1", 0x03, 0x00,
     "brownout detection in sleep mode"},
    {"bodactive", kBodactive1, "bodcfg", "fuse1", 0x0c, 0x00,
     "brownout detection in active/idle mode"},
    {"bodsampfreq", kBodsampfreq1, "bodcfg", "fuse1", 0x10, 0x00,
     "brownout detection sampling frequency"},
    {"bodlevel", kBodlevel1, "bodcfg", "fuse1", 0xe0, 0x00,
     "brownout detection level"},
    {"freqsel", kFreqsel1, "osccfg", "fuse2", 0x03, 0x02,
     "oscillator frequency"},
    {"osclock", kOsclock1, "osccfg", "fuse2", 0x80, 0x00,
     "oscillator lock"},
    {"eesave", kEesave1, "syscfg0", "fuse5", 0x01, 0x00,
     "EEPROM after chip erase"},
    {"rstpincfg", kRstpincfg2, "syscfg0", "fuse5", 0x08, 0x00,
     "reset pin configuration"},
    {"crcsrc", kCrcsrc1, "syscfg0", "fuse5", 0xc0, 0x03,
     "CRC source"},
    {"sut", kSut1, "syscfg1", "fuse6", 0x07, 0x07,
     "startup time"},
    {"append", {}, "append", "fuse7", 0xff, 0x00,
     "application code section end [# of pages]"},
    {"bootend", {}, "bootend", "fuse8", 0xff, 0x00,
     "boot section end [# of pages]"},
    {"lb", kLb1, "lock", "", 0xff, 0xc5,
     "lock bits"},
};

// AVR DA (avr128da48)
constexpr ConfigItem kAvrDa[] = {
    {"wdtperiod", kWdtperiod2, "wdtcfg", "fuse0", 0x0f, 0x00,
     "watchdog timeout period"},
    {"wdtwindow", kWdtwindow2, "wdtcfg", "fuse0", 0xf0, 0x00,
     "watchdog window timeout period"},
    {"bodsleep", kBodsleep2, "bodcfg", "fuse1", 0x03, 0x00,
     "brownout detection in sleep mode"},
    {"bodactive", kBodactive2, "bodcfg", "fuse1", 0x0c, 0x00,
     "brownout detection in active/idle mode"},
    {"bodsampfreq", kBodsampfreq2, "bodcfg", "fuse1", 0x10, 0x00,
     "brownout detection sampling frequency"},
    {"bodlevel", kBodlevel2, "bodcfg", "fuse1", 0xe0, 0x00,
     "brownout detection level"},
    {"clksel", kClksel1, "osccfg", "fuse2", 0x07, 0x00,
     "oscillator frequency"},
    {"eesave", kEesave1, "syscfg0", "fuse5", 0x01, 0x00,
     "EEPROM after chip erase"},
    {"rstpincfg", kRstpincfg3, "syscfg0", "fuse5", 0x0c, 0x00,
     "reset pin configuration"},
    {"crcsel", kCrcsel1, "syscfg0", "fuse5", 0x20, 0x00,
     "CRC select"},
    {"crcsrc", kCrcsrc1, "syscfg0", "fuse5", 0xc0, 0x03,
     "CRC source"},
    {"sut", kSut1, "syscfg1", "fuse6", 0x07, 0x00,
     "startup time"},
    {"codesize", {}, "codesize", "fuse7", 0xff, 0x00,
     "code section size [# of pages]"},
    {"bootsize", {}, "bootsize", "fuse8", 0xff, 0x00,
     "boot section size [# of pages]"},
    {"key", kKey1, "lock", "", 0xffffffff, 0x5cc5c55c,
     "lock key"},
};

// AVR DD (avr64dd32)
constexpr ConfigItem kAvrDd[] = {
    {"wdtperiod", kWdtperiod2, "wdtcfg", "fuse0", 0x0f, 0x00,
     "watchdog timeout period"},
    {"wdtwindow", kWdtwindow2, "wdtcfg", "fuse0", 0xf0, 0x00,
     "watchdog window timeout period"},
    {"bodsleep", kBodsleep2, "bodcfg", "fuse1", 0x03, 0x00,
     "brownout detection in sleep mode"},
    {"bodactive", kBodactive2, "bodcfg", "fuse1", 0x0c, 0x00,
     "brownout detection in active/idle mode"},
    {"bodsampfreq", kBodsampfreq2, "bodcfg", "fuse1", 0x10, 0x00,
     "brownout detection sampling frequency"},
    {"bodlevel", kBodlevel2, "bodcfg", "fuse1", 0xe0, 0x00,
     "brownout detection level"},
    {"clksel", kClksel1, "osccfg", "fuse2", 0x07, 0x00,
     "oscillator frequency"},
    {"eesave", kEesave1, "syscfg0", "fuse5", 0x01, 0x00,
     "EEPROM after chip erase"},
    {"rstpincfg", kRstpincfg2, "syscfg0", "fuse5", 0x08, 0x00,
     "reset pin configuration"},
    {"updipincfg", kUpdipincfg1, "syscfg0", "fuse5", 0x10, 0x01,
     "UPDI pin configuration"},
    {"crcsel", kCrcsel1, "syscfg0", "fuse5", 0x20, 0x00,
     "CRC select"},
    {"crcsrc", kCrcsrc1, "syscfg0", "fuse5", 0xc0, 0x03,
     "CRC source"},
    {"sut", kSut1, "syscfg1", "fuse6", 0x07, 0x00,
     "startup time"},
    {"mvsyscfg", kMvsyscfg1, "syscfg1", "fuse6", 0x18, 0x01,
     "MVIO system configuration"},
    {"codesize", {}, "codesize", "fuse7", 0xff, 0x00,
     "code section size [# of pages]"},
    {"bootsize", {}, "bootsize", "fuse8", 0xff, 0x00,
     "boot section size [# of pages]"},
    {"key", kKey1, "lock", "", 0xffffffff, 0x5cc5c55c,
     "lock key"},
};

// AVR EB (avr16eb32)
constexpr ConfigItem kAvrEb[] = {
    {"wdtperiod", kWdtperiod2, "wdtcfg", "fuse0", 0x0f, 0x00,
     "watchdog timeout period"},
    {"wdtwindow", kWdtwindow2, "wdtcfg", "fuse0", 0xf0, 0x00,
     "watchdog window timeout period"},
    {"bodsleep", kBodsleep2, "bodcfg", "fuse1", 0x03, 0x00,
     "brownout detection in sleep mode"},
    {"bodactive", kBodactive2, "bodcfg", "fuse1", 0x0c, 0x00,
     "brownout detection in active/idle mode"},
    {"bodsampfreq", kBodsampfreq2, "bodcfg", "fuse1", 0x10, 0x00,
     "brownout detection sampling frequency"},
    {"bodlevel", kBodlevel3, "bodcfg", "fuse1", 0xe0, 0x00,
     "brownout detection level"},
    {"freqsel", kFreqsel2, "osccfg", "fuse2", 0x08, 0x00,
     "HF oscillator frequency"},
    {"eesave", kEesave1, "syscfg0", "fuse5", 0x01, 0x00,
     "EEPROM after chip erase"},
    {"rstpincfg", kRstpincfg4, "syscfg0", "fuse5", 0x08, 0x00,
     "reset pin configuration"},
    {"updipincfg", kUpdipincfg2, "syscfg0", "fuse5", 0x10, 0x01,
     "UPDI pin configuration"},
    {"crcsel", kCrcsel1, "syscfg0", "fuse5", 0x20, 0x00,
     "CRC select"},
    {"crcsrc", kCrcsrc1, "syscfg0", "fuse5", 0xc0, 0x03,
     "CRC source"},
    {"sut", kSut1, "syscfg1", "fuse6", 0x07, 0x07,
     "startup time"},
    {"codesize", {}, "codesize", "fuse7", 0xff, 0x00,
     "code section size [# of pages]"},
    {"bootsize", {}, "bootsize", "fuse8", 0xff, 0x00,
     "boot section size [# of pages]"},
    {"nvmlevel", kNvmlevel1, "pdicfg", "fusea", 0x03, 0x03,
     "NVM protection level"},
    {"nvmkey", kNvmkey1, "pdicfg", "fusea", 0xfff0, 0x00,
     "NVM protection activation key"},
    {"key", kKey1, "lock", "", 0xffffffff, 0x5cc5c55c,
     "lock key"},
};

// the TPI parts (t10)
constexpr ConfigItem kTinyTpi[] = {
    {"rstdisbl", kRstdisbl1, "fuse", "", 0x01, 0x01,
     "reset configuration"},
    {"wdton", kWdton1, "fuse", "", 0x02, 0x01,
     "watchdog timer"},
    {"ckout", kCkout1, "fuse", "", 0x04, 0x01,
     "clock output"},
    {"lb", kLb2, "lockbits", "", 0x03, 0x03,
     "lock bits"},
};

struct PartConfig {
    std::string_view desc;
    std::span<const ConfigItem> items;
};

constexpr PartConfig kPartConfigs[] = {
    {"ATtiny1614", kTinyAvr01},
    {"ATtiny3216", kTinyAvr01},
    {"ATtiny202", kTinyAvr01},
    {"ATmega4809", kMegaAvr0},
    {"AVR128DA48", kAvrDa},
    {"AVR64DD32", kAvrDd},
    {"AVR16EB32", kAvrEb},
    {"ATtiny10", kTinyTpi},
};

}  // namespace

std::span<const ConfigItem> ConfigItemsOf(std::string_view partDesc)
{
    for (const PartConfig& part : kPartConfigs)
        if (part.desc == partDesc)
            return part.items;
    return {};
}

}  // namespace velmora::sim
