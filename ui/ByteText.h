#pragma once

#include <string>
#include <string_view>

#include <QString>

class QObject;

// Velmora's texts are bytes as they came: from avrdude.conf, the settings
// file, the tool's log. Most are UTF-8 (or plain ASCII), but a catalog
// written in Latin-1 is still a catalog, and its ids must reach the tool and
// the settings file byte for byte. So a text is shown as UTF-8 when it is
// valid UTF-8 and as Latin-1 otherwise (every byte one character), and a
// control gives back the very bytes it was last given while its text still
// reads the same.

// True when the bytes decode as UTF-8 and encode back to themselves.
[[nodiscard]] bool IsExactUtf8(std::string_view bytes);

// The text to show for the bytes: UTF-8 when valid, else Latin-1.
[[nodiscard]] QString ShownText(std::string_view bytes);

// The bytes of a control's text, `origin` being the bytes it was last given:
// the origin itself while the text still reads as it; a text the user
// changed in the origin's encoding (Latin-1 when the origin was shown as
// Latin-1 and every character fits, else UTF-8, the system's encoding).
[[nodiscard]] std::string BytesOfText(const QString& text, std::string_view origin);

// The origin of a control's text, kept on the control itself.
void SetTextOrigin(QObject* control, std::string_view bytes);
[[nodiscard]] std::string TextOrigin(const QObject* control);
