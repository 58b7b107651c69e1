#include "fuses/ClockSources.h"

#include <utility>

namespace velmora {

namespace {

using enum ClockSource;

// Each table is the data sheet's table of CKSEL values (the name of the
// table in brackets), checked value by value against avrdude 7.3's
// avrintel.c, whose lists come from Microchip's ATDF device files (the list
// after "avrintel:"). A value neither lists is reserved.

// ATmega48/88/168/328P (ATmega48A/PA/88A/PA/168A/PA/328/P data sheet,
// 9.2 Clock Sources, Table 9-1 "Device Clocking Options Select");
// ATmega164P/324P/644/644P/1284P (ATmega164A/PA/324A/PA/644A/PA/1284/P,
// Clock Sources, "Device Clocking Options Select"); ATmega640/1280/1281/
// 2560/2561 (10.2 Clock Sources, Table 10-1, same title). 1111-1000 low
// power crystal oscillator, 0111-0110 full swing crystal oscillator,
// 0101-0100 low frequency crystal, 0011 128 kHz, 0010 calibrated internal
// RC, 0001 reserved, 0000 external clock. avrintel:
// _values_sut_cksel_atmega328, _values_sut_cksel_atmega164a.
constexpr ClockTable kMegaXx8 = {
    4,
    {kExternalClock, kReserved, kInternalRc, kInternal128k, kLowFrequencyCrystal, kLowFrequencyCrystal,
     kFullSwingCrystal, kFullSwingCrystal, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator}};

// ATmega8, ATmega16, ATmega32, ATmega64, ATmega128, ATmega8515, ATmega8535
// (each data sheet's Clock Sources, "Device Clocking Options Select"):
// 1111-1010 external crystal/ceramic resonator, 1001 external low-frequency
// crystal, 1000-0101 external RC oscillator, 0100-0001 calibrated internal
// RC (8, 4, 2, 1 MHz), 0000 external clock. ATtiny26 (Clock Sources,
// "Device Clocking Options Select") the same, with 0001 the PLL (fed by
// the internal RC) when PLLCK is programmed. avrintel:
// _values_sut_cksel_atmega8515, _values_sut_cksel_attiny26.
constexpr ClockTable kMega8 = {
    4,
    {kExternalClock, kInternalRc, kInternalRc, kInternalRc, kInternalRc, kExternalRc, kExternalRc, kExternalRc,
     kExternalRc, kLowFrequencyCrystal, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator}};

// AT90USB82/162, ATmega32U4, AT90USB646/647/1286/1287, ATmega162,
// AT90CAN32/64/128 (Clock Sources, "Device Clocking Options Select"):
// 1111-1000 crystal oscillator, 0111-0100 low frequency crystal, 0010
// calibrated internal RC, 0000 external clock, 0011 and 0001 reserved.
// avrintel: _values_sut_cksel_at90can128, _values_sut_cksel_at90can32.
constexpr ClockTable kUsbCan = {
    4,
    {kExternalClock, kReserved, kInternalRc, kReserved, kLowFrequencyCrystal, kLowFrequencyCrystal,
     kLowFrequencyCrystal, kLowFrequencyCrystal, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator}};

// ATmega169, ATmega325/3250/329/329P/3290/3290P, ATmega645/6450/649/6490
// (Clock Sources, "Device Clocking Options Select"): 1111-1000 crystal
// oscillator, 0111-0110 low frequency crystal, 0010 calibrated internal RC,
// 0000 external clock; 0101-0011 and 0001 reserved. avrintel:
// _values_sut_cksel_atmega165.
constexpr ClockTable kMega169 = {
    4,
    {kExternalClock, kReserved, kInternalRc, kReserved, kReserved, kReserved, kLowFrequencyCrystal,
     kLowFrequencyCrystal, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator}};

// AT90PWM2/3 (Clock Sources, "Device Clocking Options Select"): 1111-1000
// crystal oscillator, 0011 PLL output (fed by the internal RC), 0010
// calibrated internal RC, 0000 external clock; the rest reserved.
// avrintel: _values_sut_cksel_at90pwm2.
constexpr ClockTable kPwm = {
    4,
    {kExternalClock, kReserved, kInternalRc, kInternalPll, kReserved, kReserved, kReserved, kReserved,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator}};

// AT90PWM2B/3B (same table): also 0001 the PLL fed by an external clock,
// 0100 and 0101 the crystal oscillator (0101 through the PLL).
// avrintel: _values_sut_cksel_atmega16m1.
constexpr ClockTable kPwmB = {
    4,
    {kExternalClock, kExternalClock, kInternalRc, kInternalPll, kCrystalOrResonator, kCrystalOrResonator,
     kReserved, kReserved, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator}};

// ATtiny2313 (Clock Sources, "Device Clocking Options Select"): 1111-1000
// crystal oscillator, 0110 128 kHz watchdog oscillator, 0100 internal RC
// 8 MHz, 0010 internal RC 4 MHz, 0000 external clock; odd values below 1000
// reserved. avrintel: _values_sut_cksel_attiny2313.
constexpr ClockTable kTiny2313 = {
    4,
    {kExternalClock, kReserved, kInternalRc, kReserved, kInternalRc, kReserved, kInternal128k, kReserved,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator}};

// ATtiny24/44/84 (6.2 Clock Sources, Table 6-1 "Device Clocking Options
// Select"): 1111-1000 crystal oscillator/ceramic resonator, 0110 external
// low-frequency crystal, 0100 128 kHz watchdog oscillator, 0010 calibrated
// internal 8 MHz, 0000 external clock; odd values below 1000 reserved.
// avrintel: _values_sut_cksel_attiny24.
constexpr ClockTable kTiny24 = {
    4,
    {kExternalClock, kReserved, kInternalRc, kReserved, kInternal128k, kReserved, kLowFrequencyCrystal, kReserved,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator}};

// ATtiny261/461/861 (6.2 Clock Sources, Table 6-1 "Device Clocking Options
// Select"): 1111-1000 crystal oscillator/ceramic resonator, 0111-0101
// reserved, 0100 low-frequency crystal, 0011 128 kHz watchdog oscillator,
// 0010 calibrated internal 8 MHz, 0001 PLL (fed by the internal RC), 0000
// external clock. avrintel: _values_sut_cksel_attiny43u.
constexpr ClockTable kTiny861 = {
    4,
    {kExternalClock, kInternalPll, kInternalRc, kInternal128k, kLowFrequencyCrystal, kReserved, kReserved,
     kReserved, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator,
     kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator, kCrystalOrResonator}};

// ATtiny13 (6.2 Clock Sources, Table 6-1 "Device Clocking Options
// Select", CKSEL1..0): 11 128 kHz, 10 internal 9.6 MHz, 01 internal
// 4.8 MHz, 00 external clock. avrintel: _values_sut_cksel_attiny13.
constexpr ClockTable kTiny13 = {2, {kExternalClock, kInternalRc, kInternalRc, kInternal128k}};

// ATtiny48/88 (6.2 Clock Sources, Table 6-1 "Device Clocking Options
// Select", CKSEL1..0): 11 128 kHz, 10 calibrated internal 8 MHz, 01
// reserved, 00 external clock. avrintel: _values_sut_cksel_attiny48.
constexpr ClockTable kTiny88 = {2, {kExternalClock, kReserved, kInternalRc, kInternal128k}};

// ATmega163 ("Device Clocking Options Select"): 1111-1110 ceramic
// resonator, 1101 ceramic resonator or external clock, 1100-1010 crystal
// oscillator, 1001-1000 low-frequency crystal, 0111-0101 external RC,
// 0100-0010 internal RC, 0001-0000 external clock. avrintel:
// _values_cksel_atmega163.
constexpr ClockTable kMega163 = {
    4,
    {kExternalClock, kExternalClock, kInternalRc, kInternalRc, kInternalRc, kExternalRc, kExternalRc, kExternalRc,
     kLowFrequencyCrystal, kLowFrequencyCrystal, kCrystal, kCrystal, kCrystal, kResonatorOrClock,
     kCeramicResonator, kCeramicResonator}};

// AT90S2333 (AT90S2333/4433 data sheet, "Reset Delay Selections",
// CKSEL2..0): 111-101 ceramic resonator, 100-010 crystal oscillator,
// 001-000 external clock; it has no internal oscillator. avrintel:
// _values_sut_cksel_at90s2333.
constexpr ClockTable kS2333 = {
    3, {kExternalClock, kExternalClock, kCrystal, kCrystal, kCrystal, kCeramicResonator, kCeramicResonator,
        kCeramicResonator}};

// ATmega128RFA1 (Clock Sources, "Device Clocking Options Select"):
// 0111-0110 transceiver oscillator (16 MHz crystal), 0011 128 kHz, 0010
// calibrated internal RC, 0000 external clock; the rest reserved.
// avrintel: _values_sut_cksel_atmega128rfa1.
constexpr ClockTable kMega128Rfa1 = {
    4,
    {kExternalClock, kReserved, kInternalRc, kInternal128k, kReserved, kReserved, kTransceiverCrystal,
     kTransceiverCrystal, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved, kReserved}};

// Only parts whose built-in CKSEL, SUT and CKDIV8 names sit where avrdude's
// fuse byte has those bits (checked against the same avrintel.c lists). Left
// out, so warned about as before: the ATmega161, whose built-in names of its
// fuse byte do not agree with its ATDF file, and the ATmega103, which has
// no clock source fuses (its built-in CKSEL and SUT names lie on SUT1..0,
// EESAVE and SPIEN).
constexpr std::pair<std::string_view, const ClockTable*> kPartClocks[] = {
    {"m48", &kMegaXx8},     {"m88", &kMegaXx8},     {"m168", &kMegaXx8},    {"m328p", &kMegaXx8},
    {"m164p", &kMegaXx8},   {"m324p", &kMegaXx8},   {"m644", &kMegaXx8},    {"m644p", &kMegaXx8},
    {"m1284p", &kMegaXx8},  {"m640", &kMegaXx8},    {"m1280", &kMegaXx8},   {"m1281", &kMegaXx8},
    {"m2560", &kMegaXx8},   {"m2561", &kMegaXx8},   {"m8", &kMega8},        {"m16", &kMega8},
    {"m32", &kMega8},       {"m64", &kMega8},       {"m128", &kMega8},      {"m8515", &kMega8},
    {"m8535", &kMega8},     {"t26", &kMega8},       {"usb82", &kUsbCan},    {"usb162", &kUsbCan},
    {"m32u4", &kUsbCan},    {"usb646", &kUsbCan},   {"usb647", &kUsbCan},   {"usb1286", &kUsbCan},
    {"usb1287", &kUsbCan},  {"m162", &kUsbCan},     {"c32", &kUsbCan},      {"c64", &kUsbCan},
    {"c128", &kUsbCan},     {"m169", &kMega169},    {"m325", &kMega169},    {"m3250", &kMega169},
    {"m329", &kMega169},    {"m329p", &kMega169},   {"m3290", &kMega169},   {"m3290p", &kMega169},
    {"m645", &kMega169},    {"m6450", &kMega169},   {"m649", &kMega169},    {"m6490", &kMega169},
    {"pwm2", &kPwm},        {"pwm3", &kPwm},        {"pwm2b", &kPwmB},      {"pwm3b", &kPwmB},
    {"t2313", &kTiny2313},  {"t24", &kTiny24},      {"t44", &kTiny24},      {"t84", &kTiny24},
    {"t261", &kTiny861},    {"t461", &kTiny861},    {"t861", &kTiny861},    {"t13", &kTiny13},
    {"t88", &kTiny88},      {"m163", &kMega163},    {"2333", &kS2333},      {"m128rfa1", &kMega128Rfa1},
};

}  // namespace

const ClockTable* ClockTableForPart(std::string_view partId)
{
    for (const auto& [id, table] : kPartClocks) {
        if (id == partId)
            return table;
    }
    return nullptr;
}

bool SafeToSelect(ClockSource source) { return source == kInternalRc || source == kInternalPll; }

std::string_view ClockSourceText(ClockSource source)
{
    switch (source) {
    case kReserved:
        return "a value the data sheet reserves";
    case kInternalRc:
        return "the internal RC oscillator";
    case kInternalPll:
        return "the PLL of the internal RC oscillator";
    case kInternal128k:
        return "the internal 128 kHz oscillator";
    case kExternalClock:
        return "an external clock signal on the clock input pin";
    case kCrystalOrResonator:
        return "a crystal or ceramic resonator on XTAL1 and XTAL2";
    case kCrystal:
        return "a crystal on XTAL1 and XTAL2";
    case kCeramicResonator:
        return "a ceramic resonator on XTAL1 and XTAL2";
    case kResonatorOrClock:
        return "a ceramic resonator on XTAL1 and XTAL2, or an external clock signal";
    case kFullSwingCrystal:
        return "a crystal on XTAL1 and XTAL2 (full-swing oscillator)";
    case kLowFrequencyCrystal:
        return "a 32.768 kHz watch crystal on XTAL1 and XTAL2";
    case kExternalRc:
        return "an external resistor and capacitor on XTAL1";
    case kTransceiverCrystal:
        return "the transceiver's 16 MHz crystal";
    }
    return "an unknown source";
}

}  // namespace velmora
