#include "UploadRules.h"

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

QByteArray multipartTail(const UploadForm& form)
{
    return "\r\n--" + form.boundary.toLatin1() + "--\r\n";
}

int uploadPercent(qint64 sent, qint64 total)
{
    if (total <= 0)
        return -1;
    return int(double(sent) * 100.0 / double(total));
}
