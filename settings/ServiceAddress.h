#pragma once

#include <QSettings>
#include <QString>
#include <QUrl>

// Settings key of the upload service's address (scheme, host and optional
// port), so uploads can go to another host or over HTTPS.
inline constexpr char serviceUrlKey[] = "Service URL";

// Used when "Service URL" is not set: the local upload service.
QString defaultServiceUrl();

// The service the settings name, or the default one.
QString configuredServiceUrl(const QSettings& settings);

// The service's FAQ page: its address followed by "/faq".
QUrl faqUrl(const QString& serviceUrl);

// Where a recording of the given size is uploaded: the service's address
// followed by "/upload.php?width=W&height=H".
QUrl uploadUrl(const QString& serviceUrl, int width, int height);
