/*
 * Decides what an upload's answer means and where to share it, with no widgets involved.
 * isVideoLink checks whether the answer is a link. shareLink appends the language. sharePage wraps
 * that link in the chosen target's page. centredOnScreen places a window by size alone.
 */
#include "UploadOutcome.h"

#include <QUrlQuery>

namespace UploadOutcome {

namespace {
const QString facebookSharer = QStringLiteral("https://www.facebook.com/sharer/sharer.php");
const QString tweetIntent = QStringLiteral("https://twitter.com/intent/tweet");

QUrl withQueryItem(const QString& page, const QString& key, const QString& value)
{
    QUrl url(page);
    QUrlQuery query;
    // Delimiters inside the value ("&", "=", "#") are percent-encoded, so
    // the page receives the share link whole.
    query.addQueryItem(key, value);
    url.setQuery(query);
    return url;
}
} // namespace

bool isVideoLink(const QString& answer)
{
    return answer.startsWith(QLatin1String("http://")) || answer.startsWith(QLatin1String("https://"));
}

QString shareLink(const QString& answer, const QString& linkLanguage)
{
    // The answer is used as received, so an answer A with language de gives A?lang=de.
    return QStringLiteral("%1?lang=%2").arg(answer, linkLanguage);
}

QUrl sharePage(std::optional<ShareTarget> target, const QString& shareLink)
{
    // With no target chosen, the result is an empty URL.
    if (!target)
        return {};
    switch (*target) {
    case ShareTarget::Facebook:
        return withQueryItem(facebookSharer, QStringLiteral("u"), shareLink);
    case ShareTarget::Twitter:
        return withQueryItem(tweetIntent, QStringLiteral("url"), shareLink);
    // The service's own page is the share link itself, with no wrapper page.
    case ShareTarget::ServicePage:
        return QUrl(shareLink);
    }
    // Reached only for a value outside the enum's cases.
    return {};
}

QPoint centredOnScreen(QSize screen, QSize window)
{
    // Integer halves: a 401x301 window on 1920x1080 gives (760, 390). A window larger than the
    // screen gives negative coordinates.
    return QPoint(screen.width() / 2 - window.width() / 2, screen.height() / 2 - window.height() / 2);
}

} // namespace UploadOutcome
