#include "UploadRules.h"

namespace {
// The service's refusal texts are one short line; anything longer is not
// shown to the user (characters).
constexpr int kMaxReasonLength = 300;
} // namespace

QByteArray multipartHead(const UploadForm& form)
{
    QByteArray head;
    head += "--" + form.boundary.toLatin1() + "\r\n";
    // No blank between the field name and "filename": the receiving service
    // parses this exact line.
    head += "Content-Disposition: form-data; name=\"" + form.fieldName.toLatin1() + "\";";
    head += "filename=\"" + form.fileName.toLatin1() + "\"\r\n";
    head += "Content-Type: " + form.contentType.toLatin1() + "\r\n\r\n";
    return head;
}

QByteArray multipartTail(const UploadForm& form) { return "\r\n--" + form.boundary.toLatin1() + "--\r\n"; }

int uploadPercent(qint64 sent, qint64 total)
{
    if (total <= 0)
        return -1;
    return int(double(sent) * 100.0 / double(total));
}

QString refusalReason(const QByteArray& body)
{
    const QString text = QString::fromUtf8(body).trimmed();
    if (text.size() > kMaxReasonLength || text.contains(QLatin1Char('<')))
        return QString();
    return text.section(QLatin1Char('\n'), 0, 0);
}

UploadAnswer judgeUploadAnswer(int httpStatus, bool failed, bool canceled, const QString& errorString,
                               const QByteArray& body)
{
    using Kind = UploadAnswer::Kind;
    if (httpStatus == 401 || httpStatus == 429)
        return {Kind::Refusal, httpStatus, refusalReason(body)};
    if (httpStatus == 0 && failed && !canceled)
        return {Kind::NoAnswer, 0, errorString};
    // The service's own reason says what went wrong in its words, the same
    // whichever address refused; the network layer's names the address.
    const QString reason = httpStatus >= 400 ? refusalReason(body) : QString();
    if (failed && !reason.isEmpty())
        return {Kind::Failure, httpStatus,
                QStringLiteral("The upload service answered %1: %2").arg(httpStatus).arg(reason)};
    if (failed)
        return {Kind::Failure, httpStatus, errorString};
    return {Kind::Answer, httpStatus, QString::fromLatin1(body)};
}
