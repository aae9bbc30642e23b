#pragma once

#include "UploadRules.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// One upload as the network side sees it: where to, which file, in which
// form, with which key (empty: none).
struct UploadRequest {
    QUrl url;
    QString filePath;
    UploadForm form;
    QByteArray bearerKey;
};
