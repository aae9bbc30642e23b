#pragma once

#include "UploadRules.h"

#include <QFile>
#include <QIODevice>

// A multipart/form-data body read straight from the recording's file: the
// form's head, the file's bytes, the form's tail, without holding the file
// in memory. Random access, so the network layer can start over (a
// redirect, a retried connection) by seeking back.
//
// The file's size is taken when the device opens; a file that shrinks
// meanwhile makes reads fail instead of sending a body shorter than the
// Content-Length already announced.
class MultipartFileDevice : public QIODevice
{
public:
    MultipartFileDevice(const QString& filePath, const UploadForm& form);

    // Opens the file; ReadOnly is the only mode.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    qint64 readFromFile(qint64 offset, char* data, qint64 maxSize);

    QFile file;
    const QByteArray head;
    const QByteArray tail;
    qint64 fileSize = 0;
};
