#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QRgb>
#include <QVector>
#include <QSize>
#include <QString>
#include <QStringList>

// Helpers shared by the media tests: inspecting recorded files with the real
// ffprobe/ffmpeg, reading MP4 boxes, and counting process resources.
namespace mediatest {

// Gives the process its own HOME and XDG_CONFIG_HOME under `dir`.
void isolateHome(const QString &dir);

// ffprobe's JSON for the file's streams and format (empty on failure;
// `error` then holds ffprobe's output).
QJsonObject probe(const QString &path, QString *error = nullptr, bool countFrames = false);
QJsonObject videoStream(const QJsonObject &probed);
QJsonObject audioStream(const QJsonObject &probed);
int streamCount(const QJsonObject &probed, const QString &type);

// One decoded picture as packed RGB, taken `atSeconds` into the file.
QByteArray decodeFrameRgb(const QString &path, double atSeconds, const QSize &size);
// Every frame the file holds, in display order as packed RGB: one for each
// time videoFrameTimes() lists. Empty on failure.
QVector<QByteArray> decodeFramesRgb(const QString &path, const QSize &size);
// The average colour of a square of `radius` around (x, y).
QRgb averageColour(const QByteArray &rgb, const QSize &size, int x, int y, int radius);
bool coloursClose(QRgb a, QRgb b, int tolerance);

// Mono 8 kHz samples of the audio track, for loudness checks.
// How the decoded sound is laid out in time: sample after sample as the
// packets hold them, or where the packets' time stamps put them (what
// players do: a gap in the stamps is heard as silence).
enum class SoundPlacement { CountedSamples, Timestamps };

QVector<qint16> decodeAudioMono(const QString &path, SoundPlacement placement = SoundPlacement::CountedSamples);
double rms(const QVector<qint16> &samples, int from, int to);

// Times (seconds into the file) at which the picture turns from dark to
// bright, read from the frames' own time stamps.
QVector<double> brightChanges(const QString &path);
// Presentation times (seconds) of the video frames, in display order.
QVector<double> videoFrameTimes(const QString &path);
// What ffmpeg complains about while decoding the whole file; empty when it
// decodes cleanly.
QString decodeErrors(const QString &path);
// The "name: value" lines vidlark-rec prints when it ends, by name.
QMap<QString, qint64> recStatistics(const QByteArray &output);
// Times at which the sound turns loud after at least `quietSeconds` of quiet.
QVector<double> loudOnsets(const QString &path, double quietSeconds,
                           SoundPlacement placement = SoundPlacement::CountedSamples);

// Writes a 16-bit stereo WAV with a sine tone.
bool writeToneWav(const QString &path, double hz, double seconds, int rate = 44100);

// Names of the top-level MP4 boxes, in file order.
QStringList topLevelBoxes(const QString &path);

// Empty when the file is an ordinary MP4 with its index in front and no
// fragments left; otherwise what is wrong, with the box list.
QString unfinishedReason(const QString &path);

int openFileCount();
// System V shared memory segments created by process `pid` (0: this one).
int sharedMemorySegmentsOf(qint64 pid = 0);

QString vidlarkRecPath();

} // namespace mediatest
