/*
 * Presents a multipart body as one seekable, read-only device laid out as head, file bytes and
 * tail, without holding the file in memory. Head and tail are built from the form in the
 * constructor. fileSize is taken at open, and both size and readData depend on it, so their values
 * are only meaningful after open.
 */
#include "MultipartFileDevice.h"

#include "FileSpanDevice.h"

#include <algorithm>
#include <cstring>

MultipartFileDevice::MultipartFileDevice(const QString& filePath, const UploadForm& form)
    : file(filePath)
    , head(multipartHead(form))
    , tail(multipartTail(form))
{
}

bool MultipartFileDevice::open(OpenMode mode)
{
    if (mode != ReadOnly) {
        setErrorString(QStringLiteral("The upload body can only be read"));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setErrorString(file.errorString());
        return false;
    }
    // The size is recorded once; if the file later shrinks, readAnnouncedBytes reports the short
    // read as an error.
    fileSize = file.size();
    return QIODevice::open(mode);
}

void MultipartFileDevice::close()
{
    QIODevice::close();
    file.close();
}

qint64 MultipartFileDevice::size() const { return head.size() + fileSize + tail.size(); }

// Serves whichever of head, file and tail the position falls in; the caller
// asks again for the rest.
qint64 MultipartFileDevice::readData(char* data, qint64 maxSize)
{
    const qint64 at = pos();
    const qint64 fileEnd = head.size() + fileSize;
    if (at < head.size()) {
        const qint64 n = std::min<qint64>(maxSize, head.size() - at);
        std::memcpy(data, head.constData() + at, size_t(n));
        return n;
    }
    if (at < fileEnd)
        return readFromFile(at - head.size(), data, std::min(maxSize, fileEnd - at));
    // With a 200-byte head, a 1000-byte file and a 50-byte tail, a read at 1210 starts 10 bytes
    // into the tail and returns at most 40 bytes.
    const qint64 n = std::min<qint64>(maxSize, size() - at);
    if (n <= 0)
        return 0;
    std::memcpy(data, tail.constData() + (at - fileEnd), size_t(n));
    return n;
}

qint64 MultipartFileDevice::readFromFile(qint64 offset, char* data, qint64 maxSize)
{
    QString error;
    const qint64 read = readAnnouncedBytes(file, offset, data, maxSize, &error);
    if (read < 0)
        setErrorString(error);
    return read;
}

qint64 MultipartFileDevice::writeData(const char*, qint64) { return -1; }
