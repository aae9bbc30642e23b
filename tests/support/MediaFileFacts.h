#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// A media file's duration in seconds as ffprobe reads its container; 0 when
// it cannot be read.
double durationOf(const QString &path);

// The SHA-256 of a file's bytes, to show a file left untouched; empty when
// it cannot be read.
QByteArray hashOf(const QString &path);

} // namespace testsupport
