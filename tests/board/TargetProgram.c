/* The program the ISP board's tests write into the target's Flash (built
 * with avr-gcc for the ATmega328P at test-build time, see CMakeLists.txt).
 * At every start it writes MARK to EEPROM byte 2 and counts its starts in
 * EEPROM byte 3 (an erased byte counts as none), then ends: avr-libc's exit
 * turns interrupts off and jumps to itself. Bytes 0-3 are where avrdude
 * 7.1's stk500v1 and ArduinoISP agree on EEPROM addresses. */
#include <avr/eeprom.h>
#include <stdint.h>

#ifndef MARK
#define MARK 0x5A
#endif

int main(void)
{
    eeprom_write_byte((uint8_t*)2, MARK);
    const uint8_t starts = eeprom_read_byte((const uint8_t*)3);
    eeprom_write_byte((uint8_t*)3, starts == 0xFF ? 1 : starts + 1);
    return 0;
}
