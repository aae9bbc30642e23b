#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The body of a single-part multipart/form-data POST: one part carrying
// `data` as the form field `name`, announced as `fileName` of `contentType`.
// The data is not searched for the boundary; callers pick one that a video
// is vanishingly unlikely to contain.
QByteArray multipartBody(const QByteArray& data, const QString& name, const QString& fileName,
                         const QString& contentType, const QString& boundary);

// The whole percentage of `total` that `sent` is, truncated (1 of 3 is 33).
// -1 when there is no meaningful total (the network layer reports 0 of 0
// when a transfer ends).
int uploadPercent(qint64 sent, qint64 total);
