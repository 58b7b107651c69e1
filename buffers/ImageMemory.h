#pragma once

namespace velmora {

// Which of the chip's memories an image holds. The HEX reader places the
// addresses of avr-objcopy's EEPROM section by it (see ExtendedBase).
enum class ImageMemory { Flash, Eeprom };

}  // namespace velmora
