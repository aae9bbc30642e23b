#pragma once

#include <QFile>
#include <QIODevice>

// Reads up to `maxSize` bytes of `file` from `offset` for an upload body
// whose length was announced: fewer bytes than asked for at the end of the
// file fail (with the reason in `error`) rather than send a short body.
qint64 readAnnouncedBytes(QFile& file, qint64 offset, char* data, qint64 maxSize, QString* error);

// A stretch of a file, `length` bytes from `offset`, read as a device of
// its own: one piece of a recording sent without a copy of it in memory.
// Random access, so the network layer can start the piece over by seeking
// back when it sends it again on a new connection.
class FileSpanDevice : public QIODevice
{
public:
    FileSpanDevice(const QString& filePath, qint64 offset, qint64 length);

    // Opens the file; ReadOnly is the only mode. Fails when the file is
    // shorter than the stretch.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return length; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QFile file;
    const qint64 offset;
    const qint64 length;
};
