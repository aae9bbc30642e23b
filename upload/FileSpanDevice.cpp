/*
 * Serves a fixed stretch of a file as a read-only, seekable device. open checks that the file
 * still covers offset plus length. readData clips each read to the stretch and maps the device
 * position to a file offset through readAnnouncedBytes, which turns a short or failed read into an
 * error.
 */
#include "FileSpanDevice.h"

#include <algorithm>

qint64 readAnnouncedBytes(QFile& file, qint64 offset, char* data, qint64 maxSize, QString* error)
{
    // The seek is skipped when consecutive reads already leave the file at the offset.
    if (file.pos() != offset && !file.seek(offset)) {
        *error = file.errorString();
        return -1;
    }
    const qint64 read = file.read(data, maxSize);
    if (read <= 0) {
        // Fewer bytes than announced: the body would no longer match its
        // Content-Length.
        *error = read < 0 ? file.errorString() : QStringLiteral("The recording became shorter while uploading");
        return -1;
    }
    return read;
}

FileSpanDevice::FileSpanDevice(const QString& filePath, qint64 offset, qint64 length)
    : file(filePath)
    , offset(offset)
    , length(length)
{
}

bool FileSpanDevice::open(OpenMode mode)
{
    if (mode != ReadOnly) {
        setErrorString(QStringLiteral("The upload body can only be read"));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setErrorString(file.errorString());
        return false;
    }
    if (file.size() < offset + length) {
        setErrorString(QStringLiteral("The recording became shorter while uploading"));
        file.close();
        return false;
    }
    return QIODevice::open(mode);
}

void FileSpanDevice::close()
{
    QIODevice::close();
    file.close();
}

qint64 FileSpanDevice::readData(char* data, qint64 maxSize)
{
    // With length 100 and pos 95, a 64-byte request reads 5 bytes; at pos 100 it returns 0, the
    // end of the device.
    const qint64 n = std::min(maxSize, length - pos());
    if (n <= 0)
        return 0;
    QString error;
    const qint64 read = readAnnouncedBytes(file, offset + pos(), data, n, &error);
    if (read < 0)
        setErrorString(error);
    return read;
}

qint64 FileSpanDevice::writeData(const char*, qint64) { return -1; }
