/*
 * Turns the stored service address into the URLs requested from it: the settings value or the
 * local default, with blanks and trailing slashes removed before "/faq" or the upload path is
 * appended.
 */
#include "ServiceAddress.h"

QString defaultServiceUrl() { return QStringLiteral("http://127.0.0.1:8470"); }

QString configuredServiceUrl(const QSettings& settings)
{
    return settings.value(QString::fromLatin1(serviceUrlKey), defaultServiceUrl()).toString();
}

namespace {
// "http://host/" and "http://host" name the same service.
QString serviceBase(const QString& serviceUrl)
{
    QString base = serviceUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}
} // namespace

QUrl faqUrl(const QString& serviceUrl) { return QUrl(serviceBase(serviceUrl) + QStringLiteral("/faq")); }

QUrl uploadUrl(const QString& serviceUrl, int width, int height)
{
    // For a recording 1280 by 720 the query reads "?width=1280&height=720".
    return QUrl(serviceBase(serviceUrl) + QStringLiteral("/upload.php?width=%1&height=%2").arg(width).arg(height));
}
