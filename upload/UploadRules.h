#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// How the upload service expects the video in a multipart/form-data POST.
struct UploadForm
{
    QString fieldName;
    QString fileName;
    QString contentType;
    QString boundary;
};

// What a single-part multipart/form-data body carries before and after the
// file's bytes: one part carrying the file as the form field `fieldName`,
// announced as `fileName` of `contentType`. The data is not searched for
// the boundary; callers pick one that a video is vanishingly unlikely to
// contain.
QByteArray multipartHead(const UploadForm& form);
QByteArray multipartTail(const UploadForm& form);

// The whole percentage of `total` that `sent` is, truncated (1 of 3 is 33).
// -1 when there is no meaningful total (the network layer reports 0 of 0
// when a transfer ends).
int uploadPercent(qint64 sent, qint64 total);
