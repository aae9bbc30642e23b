/*
 * Reads two facts about a file for tests: its duration from ffprobe's one-line output, and a
 * SHA-256 of its bytes.
 */
#include "MediaFileFacts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

namespace testsupport {

double durationOf(const QString &path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    probe.waitForFinished(30000);
    // Empty or unparsable output converts to 0, the value promised for a file that cannot be read.
    return probe.readAllStandardOutput().trimmed().toDouble();
}

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

} // namespace testsupport
