#pragma once

#include "ShareTarget.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>

// The rules of an upload's outcome, without widgets: which answers are links,
// where a shared link is opened, and where a window is centred.
namespace UploadOutcome {

// The service answers with the video's link; anything else (an error page, a
// blank, an upper-case scheme) means the upload did not work. No trimming.
bool isVideoLink(const QString& answer);

// The link handed to a share page: the answer as received followed by
// "?lang=" and the link language, even when the answer has a query already.
QString shareLink(const QString& answer, const QString& linkLanguage);

// The page to open for a share target, carrying the share link; an empty URL
// for no target.
QUrl sharePage(std::optional<ShareTarget> target, const QString& shareLink);

// Top-left corner that centres a window on a screen of the given size. Only
// the size counts: the tray controller's screen starts at the origin.
QPoint centredOnScreen(QSize screen, QSize window);

} // namespace UploadOutcome
