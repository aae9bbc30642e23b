#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSettings;

// What the recording takes its sound from, as stored in the settings. Every
// value is readable in the file ("Sound sources=both", "Microphone level=80")
// so that a user can set it by hand; values that are not understood fall back
// to the default and say so in `problems`, instead of vanishing silently.
enum class SoundSources { None, Microphone, Desktop, Both };

struct SoundSettings {
    // "Record with sound" has always recorded the server's default source.
    SoundSources sources = SoundSources::Microphone;
    // A PulseAudio device name (stable across restarts, unlike an index), or
    // kDefaultDevice: the server's default source, or the default sink's
    // monitor, looked up when a recording starts so a changed default is
    // followed.
    QString microphoneDevice = kDefaultDevice;
    QString desktopDevice = kDefaultDevice;
    // The gain the recording applies to each source when mixing, in percent.
    int microphoneLevelPercent = kDefaultLevelPercent;
    int desktopLevelPercent = kDefaultLevelPercent;
    // One sentence per stored value that was not understood.
    QStringList problems;

    static const QString kDefaultDevice;
    static constexpr int kDefaultLevelPercent = 100;
    // Doubling is as far as a quiet microphone needs; beyond it every source
    // clips on ordinary speech.
    static constexpr int kMaxLevelPercent = 200;

    static const QString kSourcesKey;
    static const QString kMicrophoneDeviceKey;
    static const QString kDesktopDeviceKey;
    static const QString kMicrophoneLevelKey;
    static const QString kDesktopLevelKey;

    bool recordsMicrophone() const { return sources == SoundSources::Microphone || sources == SoundSources::Both; }
    bool recordsDesktop() const { return sources == SoundSources::Desktop || sources == SoundSources::Both; }

    // Reads every key with its default; the problems name key and value.
    static SoundSettings load(const QSettings &store);
    // What the program's settings hold, for a recording about to start:
    // each problem goes to standard error once per process.
    static SoundSettings read();
    // Writes every key and syncs; false with `error` when the store could not
    // be written.
    bool save(QSettings *store, QString *error) const;

    // The name to connect a record stream to: the device itself, or
    // PulseAudio's own names for the defaults, which the server resolves at
    // the moment the stream connects.
    static QByteArray microphoneSourceName(const QString &device);
    static QByteArray desktopSourceName(const QString &device);

    static QString sourcesText(SoundSources sources);
    // False when `text` names none of the four choices.
    static bool parseSources(const QString &text, SoundSources *sources);
    // False when `text` is no whole number from 0 to kMaxLevelPercent;
    // `percent` is then the nearest usable level (the default for no number).
    static bool parseLevel(const QString &text, int *percent);
    static int clampLevel(int percent);
};
