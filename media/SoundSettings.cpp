/*
 * Converts the sound settings between their readable stored text and typed values. load reads each
 * key with a fallback and collects a sentence for every value it rejects. read runs load on the
 * application's own store and prints each such sentence once per process. save writes clamped
 * values back and checks the store's status after syncing. The device helpers turn the word
 * default into PulseAudio's placeholder names.
 */
#include "SoundSettings.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <array>

const QString SoundSettings::kDefaultDevice = QStringLiteral("default");
const QString SoundSettings::kSourcesKey = QStringLiteral("Sound sources");
const QString SoundSettings::kMicrophoneDeviceKey = QStringLiteral("Microphone device");
const QString SoundSettings::kDesktopDeviceKey = QStringLiteral("Desktop sound device");
const QString SoundSettings::kMicrophoneLevelKey = QStringLiteral("Microphone level");
const QString SoundSettings::kDesktopLevelKey = QStringLiteral("Desktop sound level");

namespace {

struct SourcesName {
    SoundSources sources;
    const char *text;
};
// This single table drives both sourcesText and parseSources, so writing and reading use the same
// words. A value missing from it is written as an empty string.
constexpr std::array<SourcesName, 4> kSourcesNames = {{{SoundSources::None, "none"},
                                                       {SoundSources::Microphone, "microphone"},
                                                       {SoundSources::Desktop, "desktop"},
                                                       {SoundSources::Both, "both"}}};

QString problem(const QString &key, const QString &stored, const QString &used)
{
    return QCoreApplication::translate("SoundSettings",
                                       "The setting \"%1\" holds \"%2\", which cannot be used; \"%3\" is used instead.")
        .arg(key, stored, used);
}

// An absent key is not a problem. A present but unusable one is reported with the level parseLevel
// chose: "250" gives 200 and "loud" gives 100.
int loadLevel(const QSettings &store, const QString &key, QStringList *problems)
{
    if (!store.contains(key))
        return SoundSettings::kDefaultLevelPercent;
    const QString stored = store.value(key).toString();
    int percent = SoundSettings::kDefaultLevelPercent;
    if (!SoundSettings::parseLevel(stored, &percent))
        problems->append(problem(key, stored, QString::number(percent)));
    return percent;
}

// An empty or blank value means the default device. Unlike the levels, any other text is kept as a
// device name and is never reported.
QString loadDevice(const QSettings &store, const QString &key)
{
    const QString stored = store.value(key).toString().trimmed();
    return stored.isEmpty() ? SoundSettings::kDefaultDevice : stored;
}

} // namespace

QString SoundSettings::sourcesText(SoundSources sources)
{
    for (const SourcesName &n : kSourcesNames) {
        if (n.sources == sources)
            return QString::fromLatin1(n.text);
    }
    return QString();
}

bool SoundSettings::parseSources(const QString &text, SoundSources *sources)
{
    const QString wanted = text.trimmed();
    for (const SourcesName &n : kSourcesNames) {
        if (wanted.compare(QLatin1String(n.text), Qt::CaseInsensitive) == 0) {
            *sources = n.sources;
            return true;
        }
    }
    return false;
}

int SoundSettings::clampLevel(int percent) { return std::clamp(percent, 0, kMaxLevelPercent); }

// Text that toInt cannot read is rejected outright. A number out of range is returned clamped but
// still reported as unusable: "-5" yields 0 and false, "150" yields 150 and true.
bool SoundSettings::parseLevel(const QString &text, int *percent)
{
    bool isNumber = false;
    const int value = text.trimmed().toInt(&isNumber);
    if (!isNumber) {
        *percent = kDefaultLevelPercent;
        return false;
    }
    *percent = clampLevel(value);
    return *percent == value;
}

SoundSettings SoundSettings::load(const QSettings &store)
{
    SoundSettings s;
    if (store.contains(kSourcesKey)) {
        const QString stored = store.value(kSourcesKey).toString();
        // When parsing fails, parseSources leaves s.sources at its default, so the message names
        // the value actually used.
        if (!parseSources(stored, &s.sources))
            s.problems.append(problem(kSourcesKey, stored, sourcesText(s.sources)));
    }
    s.microphoneDevice = loadDevice(store, kMicrophoneDeviceKey);
    s.desktopDevice = loadDevice(store, kDesktopDeviceKey);
    s.microphoneLevelPercent = loadLevel(store, kMicrophoneLevelKey, &s.problems);
    s.desktopLevelPercent = loadLevel(store, kDesktopLevelKey, &s.problems);
    return s;
}

SoundSettings SoundSettings::read()
{
    const QSettings store;
    SoundSettings s = load(store);
    // Every recording reads the settings again: a mistyped value is told
    // once, a new mistake gets its own line.
    static QMutex mutex;
    // The set is shared by every thread that starts a recording, hence the mutex. Messages are
    // compared as whole sentences, so the same bad value under another key counts as new.
    static QSet<QString> told;
    const QMutexLocker lock(&mutex);
    for (const QString &problem : std::as_const(s.problems)) {
        if (!told.contains(problem)) {
            told.insert(problem);
            qWarning("%s: %s", qPrintable(store.fileName()), qPrintable(problem));
        }
    }
    return s;
}

bool SoundSettings::save(QSettings *store, QString *error) const
{
    store->setValue(kSourcesKey, sourcesText(sources));
    store->setValue(kMicrophoneDeviceKey, microphoneDevice);
    store->setValue(kDesktopDeviceKey, desktopDevice);
    // Levels are clamped on the way out, so the file never holds a level that load would complain
    // about.
    store->setValue(kMicrophoneLevelKey, clampLevel(microphoneLevelPercent));
    store->setValue(kDesktopLevelKey, clampLevel(desktopLevelPercent));
    store->sync();
    if (store->status() == QSettings::NoError)
        return true;
    *error = QCoreApplication::translate("SoundSettings", "The sound settings cannot be written to %1.")
                 .arg(store->fileName());
    return false;
}

QByteArray SoundSettings::microphoneSourceName(const QString &device)
{
    return device == kDefaultDevice ? QByteArrayLiteral("@DEFAULT_SOURCE@") : device.toUtf8();
}

QByteArray SoundSettings::desktopSourceName(const QString &device)
{
    return device == kDefaultDevice ? QByteArrayLiteral("@DEFAULT_MONITOR@") : device.toUtf8();
}
