#include "ServiceAddress.h"

QString defaultServiceUrl()
{
    return QStringLiteral("http://127.0.0.1:8470");
}

QUrl faqUrl(const QString& serviceUrl)
{
    QString base = serviceUrl.trimmed();
    // "http://host/" and "http://host" name the same service.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/faq"));
}
