#include "ui/Fonts.h"

#include <QFontDatabase>

namespace {

constexpr int kFontPixelSize = 11;

QFont FontOrFallback(const QString& designedFamily, QFontDatabase::SystemFont fallback)
{
    QFont font;
    if (QFontDatabase::hasFamily(designedFamily))
        font.setFamily(designedFamily);
    else
        font.setFamily(QFontDatabase::systemFont(fallback).family());
    // Pixels, not points: the designed layout counts pixels.
    font.setPixelSize(kFontPixelSize);
    return font;
}

}  // namespace

QFont VelmoraUiFont()
{
    return FontOrFallback(QStringLiteral("MS Sans Serif"), QFontDatabase::GeneralFont);
}

QFont VelmoraGridFont()
{
    QFont font = FontOrFallback(QStringLiteral("Courier New"), QFontDatabase::FixedFont);
    // Keeps the columns aligned even if the family found is not truly fixed.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}
