#pragma once

#include <optional>
#include <string>

namespace velmora {

// The signature text that auto-detection looks for in the part entries: up
// to 8 characters after "Device signature =" (or avrdude 7's "device
// signature =") and one more character; from the 19th character of the log
// when the marker is absent.
[[nodiscard]] std::string ExtractSignature(const std::string& log);

// The chip's signature as the part entries carry it ("0x" and six hex
// digits) from the log's signature line: the classic and 7.x form
// "Device signature = 0x1e950f" as it stands, or the 8.x form
// "Device signature = 1E 95 0F (ATmega328P, ...)" turned into "0x1e950f".
// Nothing when the log names no signature in either form.
[[nodiscard]] std::optional<std::string> SignatureFromLog(const std::string& log);

// True for 0x000000 and 0xffffff: what the tool reads where no chip answers
// (nothing on the lines, or a chip that does not enter programming mode),
// never a chip's signature.
[[nodiscard]] bool IsEmptySignature(const std::string& signature);

// The same from a signature read's result file (":h" format, "0x1e,0x95,0xf"):
// nothing unless it holds exactly three byte values.
[[nodiscard]] std::optional<std::string> SignatureFromResultFile(const std::string& text);

}  // namespace velmora
