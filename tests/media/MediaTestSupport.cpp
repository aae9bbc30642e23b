/*
 * Runs the ffprobe and ffmpeg command-line tools as child processes and turns what they print into
 * values a test can compare: probe JSON, raw RGB frames, 8 kHz mono samples, frame time stamps and
 * the moments the picture brightens. Most of these go through run(), which returns the tool's
 * standard output or an empty array on a timeout, crash or nonzero exit, so callers read empty
 * output as nothing found. The rest work without the tools: they walk MP4 top-level boxes in the
 * file, write a sine-tone WAV, parse "name: value" statistics text, and count this process's
 * descriptors and System V shared-memory segments from /proc.
 */
#include "MediaTestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <unistd.h>

namespace mediatest {

void isolateHome(const QString &dir)
{
    // mkpath creates home and home/.config in one call, so both variables set below point at
    // directories that exist.
    QDir().mkpath(dir + "/home/.config");
    qputenv("HOME", QFile::encodeName(dir + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir + "/home/.config"));
}

// Failure means not finishing within timeoutMs (60 s by default), a crash or a nonzero exit code;
// `error`, when given, then gets the tool's standard error.
static QByteArray run(const QString &program, const QStringList &args, QString *error, int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
        // Stops a child that timed out and waits for it, so no process is left running after the
        // empty result is returned.
        p.kill();
        p.waitForFinished();
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

QJsonObject probe(const QString &path, QString *error, bool countFrames)
{
    QStringList args {"-v", "error", "-print_format", "json", "-show_streams", "-show_format"};
    if (countFrames)
        args << "-count_frames";
    args << path;
    const QByteArray out = run("ffprobe", args, error);
    // Empty or malformed output gives a null document whose object() is empty, so a failed probe
    // returns an empty object.
    return QJsonDocument::fromJson(out).object();
}

static QJsonObject streamOf(const QJsonObject &probed, const QString &type)
{
    // Returns the first stream of that type in ffprobe's order; with no "streams" array the loop
    // does not run and an empty object comes back.
    for (const QJsonValue &v : probed.value("streams").toArray()) {
        if (v.toObject().value("codec_type").toString() == type)
            return v.toObject();
    }
    return QJsonObject();
}

QJsonObject videoStream(const QJsonObject &probed) { return streamOf(probed, "video"); }
QJsonObject audioStream(const QJsonObject &probed) { return streamOf(probed, "audio"); }

int streamCount(const QJsonObject &probed, const QString &type)
{
    int n = 0;
    for (const QJsonValue &v : probed.value("streams").toArray())
        n += v.toObject().value("codec_type").toString() == type;
    return n;
}

QByteArray decodeFrameRgb(const QString &path, double atSeconds, const QSize &size)
{
    QString error;
    // -ss before -i seeks in the input, and -frames:v 1 stops after one frame written as packed
    // rgb24 to standard output.
    const QByteArray out = run("ffmpeg",
                               {"-v", "error", "-ss", QString::number(atSeconds), "-i", path, "-frames:v", "1", "-f",
                                "rawvideo", "-pix_fmt", "rgb24", "-"},
                               &error);
    // Only exactly one frame of the expected size is accepted: for 320x240 that is 230400 bytes; a
    // different resolution or a failed run gives an empty array.
    if (out.size() != size.width() * size.height() * 3)
        return QByteArray();
    return out;
}

QVector<QByteArray> decodeFramesRgb(const QString &path, const QSize &size)
{
    QString error;
    // Passthrough: no frame repeated or dropped to fit a constant rate.
    const QByteArray out = run(
        "ffmpeg", {"-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
        &error);
    const int frameBytes = size.width() * size.height() * 3;
    QVector<QByteArray> frames;
    // A zero size or a trailing partial frame rejects the whole output: 300000 bytes at 100x100
    // (30000 per frame) splits into 10 frames, 300001 gives none.
    if (frameBytes <= 0 || out.size() % frameBytes != 0)
        return frames;
    for (int at = 0; at < out.size(); at += frameBytes)
        frames.append(out.mid(at, frameBytes));
    return frames;
}

QRgb averageColour(const QByteArray &rgb, const QSize &size, int x, int y, int radius)
{
    long r = 0, g = 0, b = 0, n = 0;
    for (int yy = y - radius; yy <= y + radius; ++yy) {
        for (int xx = x - radius; xx <= x + radius; ++xx) {
            // Pixels outside the picture are skipped, so near an edge fewer are averaged: radius 2
            // at (0,0) uses 3x3 = 9 pixels instead of 25.
            if (xx < 0 || yy < 0 || xx >= size.width() || yy >= size.height())
                continue;
            // Rows are packed with no padding: each is width*3 bytes, and each pixel is three
            // bytes R, G, B.
            const uchar *p = reinterpret_cast<const uchar *>(rgb.constData()) + (yy * size.width() + xx) * 3;
            r += p[0];
            g += p[1];
            b += p[2];
            ++n;
        }
    }
    if (!n)
        return 0;
    return qRgb(int(r / n), int(g / n), int(b / n));
}

bool coloursClose(QRgb a, QRgb b, int tolerance)
{
    // Compares each channel on its own and ignores alpha: with tolerance 10, (100,50,50) and
    // (108,45,59) are close.
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QVector<qint16> decodeAudioMono(const QString &path, SoundPlacement placement)
{
    QString error;
    QStringList args {"-v", "error", "-i", path, "-vn"};
    if (placement == SoundPlacement::Timestamps)
        args << "-af"
             << "aresample=async=1:min_hard_comp=0.001:first_pts=0";
    // 16-bit mono at 8000 Hz: two bytes per sample, and index/8000 is seconds, which loudOnsets
    // relies on.
    args << QStringList {"-ac", "1", "-ar", "8000", "-f", "s16le", "-"};
    const QByteArray out = run("ffmpeg", args, &error);
    // An odd trailing byte is dropped by the integer division.
    QVector<qint16> samples(out.size() / 2);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(out.constData() + 2 * i);
    return samples;
}

QVector<double> brightChanges(const QString &path)
{
    // Mean luma per decoded frame with its own time stamp (the file may have
    // a variable frame rate, so frame numbers do not tell time).
    QString error;
    // The movie filter's argument separates options with ':', so colons in the path are escaped:
    // "/tmp/a:b.mp4" becomes "/tmp/a\:b.mp4".
    const QString graph = QStringLiteral("movie=%1,signalstats").arg(QString(path).replace(':', "\\:"));
    const QByteArray out = run("ffprobe",
                               {"-v", "error", "-f", "lavfi", "-i", graph, "-show_entries",
                                "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"},
                               &error);
    QVector<double> rises;
    bool bright = false;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 2)
            continue;
        // Each line is "pts_time,YAVG"; a mean luma above 128 counts as bright.
        const bool nowBright = fields.at(1).toDouble() > 128;
        // Only dark-to-bright steps are recorded, and since `bright` starts false a first bright
        // frame counts too: YAVG 16, 235, 235, 16, 235 at 0, 0.1, 0.2, 0.3, 0.4 s gives 0.1 and
        // 0.4.
        if (nowBright && !bright)
            rises << fields.at(0).toDouble();
        bright = nowBright;
    }
    return rises;
}

QVector<double> videoFrameTimes(const QString &path)
{
    QString error;
    const QByteArray out = run(
        "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0", path},
        &error);
    QVector<double> times;
    for (const QByteArray &line : out.split('\n')) {
        // A frame with side data (the encoder's SEI on the first) has more
        // fields after its time, and a line of its own for them.
        bool ok = false;
        const double t = line.split(',').first().trimmed().toDouble(&ok);
        if (ok)
            times << t;
    }
    return times;
}

QString decodeErrors(const QString &path)
{
    // Uses its own QProcess instead of run() because standard error is wanted even when ffmpeg
    // exits with 0; the null muxer decodes everything and writes nothing.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(120000))
        return QStringLiteral("ffmpeg did not finish");
    const QString complaints = QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed();
    // A nonzero exit with nothing on standard error still returns a message, so a non-empty string
    // always means failure.
    if (ffmpeg.exitCode() != 0 && complaints.isEmpty())
        return QStringLiteral("ffmpeg exited with %1").arg(ffmpeg.exitCode());
    return complaints;
}

QMap<QString, qint64> recStatistics(const QByteArray &output)
{
    QMap<QString, qint64> stats;
    for (const QByteArray &line : output.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        bool ok = false;
        // Takes the first word after the colon: "frames: 120 written" maps "frames" to 120;
        // non-numeric values are skipped, and a repeated name keeps its last value.
        const qint64 value = line.mid(colon + 1).trimmed().split(' ').value(0).toLongLong(&ok);
        if (ok)
            stats.insert(QString::fromLatin1(line.left(colon)), value);
    }
    return stats;
}

QVector<double> loudOnsets(const QString &path, double quietSeconds, SoundPlacement placement)
{
    const QVector<qint16> samples = decodeAudioMono(path, placement);
    QVector<double> onsets;
    // Starting far in the past lets the first loud sample count as an onset.
    int lastLoud = -1000000;
    // Silence length in samples at 8 kHz: 0.5 s is 4000.
    const int quiet = int(quietSeconds * 8000);
    for (int i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) < 3000)
            continue;
        // Loud means |sample| >= 3000; with quiet 4000, loud samples at 8000..9600 and 20000 give
        // onsets 1.0 s and 2.5 s, since 20000 - 9600 > 4000.
        if (i - lastLoud > quiet)
            onsets << i / 8000.0;
        lastLoud = i;
    }
    return onsets;
}

double rms(const QVector<qint16> &samples, int from, int to)
{
    // The half-open range [from, to) is clamped to the samples, and an empty range gives 0; the
    // sum is kept in double so squares of 16-bit values cannot overflow.
    from = qMax(0, from);
    to = qMin(int(samples.size()), to);
    if (to <= from)
        return 0;
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / (to - from));
}

bool writeToneWav(const QString &path, double hz, double seconds, int rate)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Frames are stereo 16-bit, 4 bytes each: 1 s at 44100 Hz gives 176400 data bytes and a RIFF
    // size of 176436.
    const quint32 frames = quint32(seconds * rate);
    const quint32 dataBytes = frames * 4;
    QByteArray h;
    auto u32 = [&h](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        h.append(b, 4);
    };
    auto u16 = [&h](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        h.append(b, 2);
    };
    h.append("RIFF");
    // The RIFF size is the file size minus the 8 bytes of "RIFF" and this field: 36 header bytes
    // follow plus the data.
    u32(36 + dataBytes);
    h.append("WAVEfmt ");
    // fmt chunk: 16 bytes, format 1 (PCM), 2 channels, sample rate, bytes per second, block align
    // 4, 16 bits per sample.
    u32(16);
    u16(1);
    u16(2);
    u32(quint32(rate));
    u32(quint32(rate) * 4);
    u16(4);
    u16(16);
    h.append("data");
    u32(dataBytes);
    QByteArray data(int(dataBytes), 0);
    for (quint32 i = 0; i < frames; ++i) {
        // The same sample goes into both channels, at amplitude 12000 of the 32767 range.
        const qint16 s = qint16(std::lround(12000 * std::sin(2 * M_PI * hz * i / rate)));
        qToLittleEndian(s, data.data() + 4 * i);
        qToLittleEndian(s, data.data() + 4 * i + 2);
    }
    // Succeeds only if both the header and the data are written in full.
    return f.write(h) == h.size() && f.write(data) == data.size();
}

QStringList topLevelBoxes(const QString &path)
{
    QFile f(path);
    QStringList boxes;
    if (!f.open(QIODevice::ReadOnly))
        return boxes;
    const qint64 total = f.size();
    qint64 pos = 0;
    // A box header needs at least 8 bytes: a 32-bit big-endian size, then a four-character type.
    while (pos + 8 <= total) {
        f.seek(pos);
        const QByteArray head = f.read(16);
        quint64 size = qFromBigEndian<quint32>(head.constData());
        boxes << QString::fromLatin1(head.mid(4, 4));
        // Size 1 means a 64-bit size follows the type; size 0 means the box runs to the end of the
        // file, so the walk stops after listing it.
        if (size == 1 && head.size() >= 16)
            size = qFromBigEndian<quint64>(head.constData() + 8);
        else if (size == 0)
            break;
        // A size below 8 cannot cover its own header and would not move pos forward, so the walk
        // ends.
        if (size < 8)
            break;
        pos += qint64(size);
    }
    return boxes;
}

QString unfinishedReason(const QString &path)
{
    const QStringList boxes = topLevelBoxes(path);
    const QString list = boxes.join(' ');
    // A fragmented file also has an (empty) index before its first media
    // box; only the absence of fragments tells a finished file from it.
    if (boxes.contains("moof"))
        return QStringLiteral("fragments remain: ") + list;
    // A missing mdat gives indexOf -1, so any moov comes after it and is reported: "ftyp moov
    // mdat" passes, "ftyp mdat moov" does not.
    if (boxes.indexOf("moov") < 0 || boxes.indexOf("moov") > boxes.indexOf("mdat"))
        return QStringLiteral("index not before the media: ") + list;
    return QString();
}

int openFileCount()
{
    // Each entry of /proc/self/fd is one open descriptor; QDir::System is needed so links to
    // sockets and pipes, which are not files, are listed too.
    return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

int sharedMemorySegmentsOf(qint64 pid)
{
    QFile f("/proc/sysvipc/shm");
    // Returns -1 when the table cannot be read, so that case is not taken for zero segments.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Columns: key shmid perms size cpid lpid ...
    const QString creator = QString::number(pid ? pid : qint64(getpid()));
    int n = 0;
    // Skips the header line of the table.
    f.readLine();
    while (!f.atEnd()) {
        // simplified() collapses the column padding so split(' ') yields one field per column;
        // index 4 is cpid.
        const QStringList cols = QString::fromLatin1(f.readLine()).simplified().split(' ');
        if (cols.size() > 4 && cols.at(4) == creator)
            ++n;
    }
    return n;
}

QString vidlarkRecPath()
{
    // With VIDLARK_BUILD_DIR unset this gives "/tools/vidlark-rec/vidlark-rec".
    return QString::fromLocal8Bit(qgetenv("VIDLARK_BUILD_DIR")) + "/tools/vidlark-rec/vidlark-rec";
}

} // namespace mediatest
