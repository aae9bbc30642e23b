/*
 * Turns the picture settings stored as text into a Picture. Each value is parsed against a fixed
 * set of choices; one that is set but not understood keeps its default and is reported once
 * through warnOnce. kQualities is the one place that ties each Quality to its stored name and CRF,
 * and the lookups and the parsing all walk it. read() uses the program's default QSettings, and
 * readFrom() takes any settings object.
 */
#include "PictureSetting.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>
#include <QtGlobal>

namespace PictureSetting {

namespace {
// One row per Quality; `name` is the text stored in the settings file.
struct QualityName {
    Quality quality;
    const char* name;
    // Six steps of x264's constant rate factor double or halve the size;
    // 28 and 18 are its documented edges of "visually acceptable" and
    // "visually lossless", 23 its default.
    int crf;
};

constexpr QualityName kQualities[] = {
    {Quality::SmallerFile, "smaller file", 28},
    {Quality::Balanced, "balanced", 23},
    {Quality::Sharper, "sharper", 18},
};

// One line per mistyped value and process: every recording reads the
// settings again.
void warnOnce(const QSettings& settings, const char* key, const QString& value, const char* fallback)
{
    // Every thread that reads settings shares this set, so the mutex guards it; function statics
    // are initialised once, thread-safely.
    static QMutex mutex;
    static QSet<QString> warned;
    const QMutexLocker lock(&mutex);
    // The key is part of the id, so the same bad text under two keys gives two warnings. "Frames
    // per second=25" warns on the first read and stays silent after that.
    const QString id = QString::fromLatin1(key) + QLatin1Char('=') + value;
    if (warned.contains(id))
        return;
    warned.insert(id);
    qWarning("%s: \"%s\" is \"%s\", which is not understood; recording with %s.", qPrintable(settings.fileName()), key,
             qPrintable(value), fallback);
}
// A "true" or "false" setting, left as it is when missing or not understood.
void readSwitch(const QSettings& settings, const char* key, const char* fallback, bool* on)
{
    // A missing key gives an invalid QVariant, and *on keeps the default it came with, false for
    // both switches in Picture.
    const QVariant stored = settings.value(QLatin1String(key));
    if (!stored.isValid())
        return;
    // " True " counts as true after trimming and lowering, but the warning quotes the stored text
    // as it was.
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        *on = text == QLatin1String("true");
    else
        warnOnce(settings, key, stored.toString(), fallback);
}
} // namespace

const QList<int>& framesPerSecondChoices()
{
    static const QList<int> choices {10, 15, 20, 30, 60};
    return choices;
}

// qMax keeps 0 and negative rates from dividing by zero: 0 gives 1000 ms, and 60 gives 16.67,
// rounded to 17 ms.
int latencyMsFor(int framesPerSecond) { return qRound(1000.0 / qMax(1, framesPerSecond)); }

int crfOf(Quality quality)
{
    for (const QualityName& q : kQualities) {
        if (q.quality == quality)
            return q.crf;
    }
    // A Quality outside the table can only come from a cast; it falls back to Balanced, which is
    // in the table, so the recursion stops after one step.
    return crfOf(Quality::Balanced);
}

std::optional<int> parseFramesPerSecond(const QString& value)
{
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    // toInt takes only whole decimal numbers, so "20.0" fails and " 30 " passes; "25" parses but
    // is not one of the choices.
    if (ok && framesPerSecondChoices().contains(number))
        return number;
    return std::nullopt;
}

std::optional<Quality> parseQuality(const QString& value)
{
    const QString name = value.trimmed();
    for (const QualityName& q : kQualities) {
        // "Sharper" and "SHARPER" both give Quality::Sharper.
        if (name.compare(QLatin1String(q.name), Qt::CaseInsensitive) == 0)
            return q.quality;
    }
    return std::nullopt;
}

QString nameOf(Quality quality)
{
    for (const QualityName& q : kQualities) {
        if (q.quality == quality)
            return QLatin1String(q.name);
    }
    return nameOf(Quality::Balanced);
}

Picture readFrom(const QSettings& settings)
{
    Picture picture;
    const QVariant fps = settings.value(QLatin1String(framesPerSecondKey));
    if (fps.isValid()) {
        if (const auto parsed = parseFramesPerSecond(fps.toString()))
            picture.framesPerSecond = *parsed;
        else
            warnOnce(settings, framesPerSecondKey, fps.toString(), "20 frames a second");
    }
    const QVariant quality = settings.value(QLatin1String(qualityKey));
    if (quality.isValid()) {
        if (const auto parsed = parseQuality(quality.toString()))
            picture.quality = *parsed;
        else
            warnOnce(settings, qualityKey, quality.toString(), "the balanced quality");
    }
    // Each fallback text describes the Picture default (false) that stays in place when the text
    // is not understood.
    readSwitch(settings, constantRateKey, "a variable frame rate", &picture.constantRate);
    readSwitch(settings, showClicksKey, "clicks not shown", &picture.showClicks);
    return picture;
}

// A default-constructed QSettings uses the application's organisation and name, so it reads the
// same file as the rest of the program.
Picture read() { return readFrom(QSettings()); }

} // namespace PictureSetting
