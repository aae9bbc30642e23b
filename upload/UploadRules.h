#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// How the upload service expects the video in a multipart/form-data POST.
struct UploadForm {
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

// The service's own short reason for a refusal: the first line of its
// answer, or nothing when the answer is long or looks like a page.
QString refusalReason(const QByteArray& body);

// What a finished answer to an upload means for the user, whichever way
// the video went out.
struct UploadAnswer {
    enum class Kind {
        Answer, // the service answered: `text` is its body, one byte per character
        Refusal, // 401 or 429: `text` is the service's reason
        NoAnswer, // the connection broke before any status came back
        Failure, // any other failure: `text` names the status and the
        // service's short reason when it gave one, else it is
        // the network layer's words
    };
    Kind kind = Kind::Failure;
    int httpStatus = 0;
    QString text;
};

// `failed` and `canceled` are the network layer's verdict on the reply,
// `errorString` its words for it.
UploadAnswer judgeUploadAnswer(int httpStatus, bool failed, bool canceled, const QString& errorString,
                               const QByteArray& body);
