#include "VideosFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace VideosFolder {

QString standard()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && (QFileInfo(videos).isDir() || QDir().mkpath(videos)))
        return QDir(videos).absolutePath();
    return QDir::homePath();
}

QString forSaving()
{
    // A chosen folder that has gone since (an unplugged disk) is not made
    // again, which would fill the mount point: the standard folder stands in
    // until it is back.
    const QString chosen = QSettings().value(QLatin1String(key)).toString();
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
        return QDir(chosen).absolutePath();
    return standard();
}

} // namespace VideosFolder
