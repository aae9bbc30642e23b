/*
 * Maps the stored audio-format setting to a codec. parse trims the value and accepts AAC or MP3 in
 * any case, nameOf gives the reverse mapping, and read falls back to AAC when the value is absent
 * or unrecognised.
 */
#include "AudioFormatSetting.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QtGlobal>

namespace AudioFormatSetting {

std::optional<EncoderGlobal::AudioCodec> parse(const QString &value)
{
    const QString name = value.trimmed();
    if (name.compare(QLatin1String("AAC"), Qt::CaseInsensitive) == 0)
        return EncoderGlobal::AAC;
    if (name.compare(QLatin1String("MP3"), Qt::CaseInsensitive) == 0)
        return EncoderGlobal::MP3;
    return std::nullopt;
}

QString nameOf(EncoderGlobal::AudioCodec codec)
{
    // Any codec other than MP3 is named "AAC".
    return codec == EncoderGlobal::MP3 ? QStringLiteral("MP3") : QStringLiteral("AAC");
}

EncoderGlobal::AudioCodec read()
{
    const QSettings settings;
    const QVariant stored = settings.value(QString::fromLatin1(key));
    if (!stored.isValid())
        return EncoderGlobal::AAC;
    const QString value = stored.toString();
    if (const auto codec = parse(value))
        return *codec;
    // Every recording reads the setting again: one line for a mistyped
    // value is enough, a new mistake gets its own.
    static QMutex mutex;
    // Holds the last bad value across calls, guarded by the mutex. "ogg" warns, a second "ogg" is
    // silent, "wav" warns, and "ogg" after that warns again.
    static std::optional<QString> warnedAbout;
    const QMutexLocker lock(&mutex);
    if (warnedAbout != value) {
        warnedAbout = value;
        qWarning("%s: \"%s\" is \"%s\", which is neither AAC nor MP3; recording AAC.", qPrintable(settings.fileName()),
                 key, qPrintable(value));
    }
    return EncoderGlobal::AAC;
}

} // namespace AudioFormatSetting
