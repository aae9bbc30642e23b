#include "VideosFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace VideosFolder {

QString forSaving()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && (QFileInfo(videos).isDir() || QDir().mkpath(videos)))
        return QDir(videos).absolutePath();
    return QDir::homePath();
}

} // namespace VideosFolder
