#include "ResumableRules.h"

#include <QUrlQuery>

#include <array>

namespace ResumableRules {
namespace {
// Waits between tries in one streak of failures (ms). A restarting service
// or a network that drops for a moment is back within a few seconds; seven
// seconds in all rides that out without keeping the user waiting long for
// the message when the service is really gone.
constexpr std::array<int, 3> kRetryDelaysMs {1000, 2000, 4000};

// Longest decimal text a qint64 can take (digits).
constexpr int kMaxOffsetDigits = 18;

bool listContains(const QByteArray& list, const QByteArray& token)
{
    for (const QByteArray& item : list.split(','))
        if (item.trimmed() == token)
            return true;
    return false;
}
} // namespace

bool isOffered(int httpStatus, const QByteArray& versions, const QByteArray& extensions)
{
    return httpStatus >= 200 && httpStatus < 300 && listContains(versions, kProtocolVersion)
        && listContains(extensions, "creation");
}

std::optional<qint64> parseOffset(const QByteArray& value)
{
    if (value.isEmpty() || value.size() > kMaxOffsetDigits)
        return std::nullopt;
    for (const char c : value)
        if (c < '0' || c > '9')
            return std::nullopt;
    return value.toLongLong();
}

QUrl filesUrl(const QUrl& uploadUrl)
{
    QUrl base = uploadUrl;
    base.setQuery(QString());
    base.setFragment(QString());
    return base.resolved(QUrl(QStringLiteral("files/")));
}

QUrl uploadResourceUrl(const QUrl& filesUrl, const QByteArray& location)
{
    if (location.isEmpty())
        return {};
    const QUrl resolved = filesUrl.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    if (!resolved.isValid() || resolved.scheme() != filesUrl.scheme() || resolved.host() != filesUrl.host()
        || resolved.port() != filesUrl.port() || !resolved.userInfo().isEmpty())
        return {};
    return resolved;
}

QByteArray uploadMetadata(const UploadForm& form, const QUrl& uploadUrl)
{
    QList<QByteArray> pairs;
    pairs << "filename " + form.fileName.toUtf8().toBase64();
    pairs << "filetype " + form.contentType.toUtf8().toBase64();
    const QUrlQuery query(uploadUrl);
    for (const char* key : {"width", "height"}) {
        const QString name = QString::fromLatin1(key);
        if (query.hasQueryItem(name))
            pairs << QByteArray(key) + ' ' + query.queryItemValue(name, QUrl::FullyDecoded).toUtf8().toBase64();
    }
    return pairs.join(',');
}

Chunk nextChunk(qint64 offset, qint64 total, qint64 chunkBytes)
{
    const qint64 from = qBound<qint64>(0, offset, total);
    return {from, qMin(chunkBytes, total - from)};
}

std::optional<int> retryDelayMs(int failedTries)
{
    if (failedTries < 0 || failedTries >= int(kRetryDelaysMs.size()))
        return std::nullopt;
    return kRetryDelaysMs[size_t(failedTries)];
}

bool isRetryable(int httpStatus)
{
    return httpStatus == 0 || httpStatus == 409 || (httpStatus >= 500 && httpStatus < 600);
}

} // namespace ResumableRules
