#include "ui/ByteText.h"

#include <QByteArray>
#include <QObject>
#include <QStringDecoder>
#include <QVariant>

namespace {

// A dynamic property: every control can carry its origin without a map
// beside it that could outlive the control.
constexpr const char* kOriginProperty = "velmoraTextOrigin";

QByteArray Bytes(std::string_view bytes) { return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// UTF-8 with a leading byte order mark kept as a character, so that it
// encodes back to the same bytes.
QString FromUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

}  // namespace

bool IsExactUtf8(std::string_view bytes)
{
    // The round trip, not a validity check alone: whatever decodes but
    // encodes differently (an overlong form) counts as not UTF-8.
    const QByteArray original = Bytes(bytes);
    return FromUtf8(original).toUtf8() == original;
}

QString ShownText(std::string_view bytes)
{
    const QByteArray original = Bytes(bytes);
    QString text = FromUtf8(original);
    return text.toUtf8() == original ? text : QString::fromLatin1(original);
}

std::string BytesOfText(const QString& text, std::string_view origin)
{
    if (text == ShownText(origin))
        return std::string(origin);
    bool fitsLatin1 = true;
    for (QChar c : text)
        fitsLatin1 = fitsLatin1 && c.unicode() <= 0xFF;
    const QByteArray bytes = !IsExactUtf8(origin) && fitsLatin1 ? text.toLatin1() : text.toUtf8();
    return bytes.toStdString();
}

void SetTextOrigin(QObject* control, std::string_view bytes) { control->setProperty(kOriginProperty, Bytes(bytes)); }

std::string TextOrigin(const QObject* control) { return control->property(kOriginProperty).toByteArray().toStdString(); }
