#include "UploadRules.h"

QByteArray multipartBody(const QByteArray& data, const QString& name, const QString& fileName,
                         const QString& contentType, const QString& boundary)
{
    const QByteArray b = boundary.toLatin1();
    QByteArray head;
    head += "--" + b + "\r\n";
    // No blank between the field name and "filename": the receiving service
    // parses this exact line.
    head += "Content-Disposition: form-data; name=\"" + name.toLatin1() + "\";";
    head += "filename=\"" + fileName.toLatin1() + "\"\r\n";
    head += "Content-Type: " + contentType.toLatin1() + "\r\n\r\n";
    const QByteArray tail = "\r\n--" + b + "--\r\n";

    QByteArray body;
    body.reserve(head.size() + data.size() + tail.size());
    body += head;
    body += data;
    body += tail;
    return body;
}

int uploadPercent(qint64 sent, qint64 total)
{
    if (total <= 0)
        return -1;
    return int(double(sent) * 100.0 / double(total));
}
