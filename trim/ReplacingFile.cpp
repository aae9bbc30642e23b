/*
 * Implements writing beside a file and then renaming over it. create() makes an empty, uniquely
 * named hidden file in the destination's directory, and the caller writes to it by path. commit()
 * flushes that file to disk and renames it over the destination. The destructor removes the file
 * whenever commit() has not succeeded.
 */
#include "ReplacingFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

} // namespace

ReplacingFile::~ReplacingFile()
{
    // Nothing is removed if create() never made a file, or if commit() already moved it into
    // place.
    if (!m_temporary.isEmpty() && !m_committed)
        unlink(m_temporary.constData());
}

bool ReplacingFile::create(const QString &destination, const QString &permissionsOf, QString *errorText)
{
    const QFileInfo info(destination);
    m_destination = destination;
    // Same directory as the destination, so the final rename stays within one filesystem.
    QByteArray tmpl = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                        + QStringLiteral(".trim-XXXXXX"));
    // mkstemp replaces the six X's in place, so tmpl ends up holding the real name.
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        const int err = errno;
        *errorText = QStringLiteral("Cannot create a file beside %1: %2.").arg(destination, systemText(err));
        return false;
    }
    m_temporary = tmpl;
    struct stat st = {};
    // Only the permission bits are copied, and only when the source can be stat'ed; otherwise
    // mkstemp's own mode stays.
    if (stat(QFile::encodeName(permissionsOf).constData(), &st) == 0)
        fchmod(fd, st.st_mode & 0777);
    // The descriptor is closed because the writer reopens the file by its path.
    close(fd);
    return true;
}

bool ReplacingFile::commit(QString *errorText)
{
    const int fd = open(m_temporary.constData(), O_RDONLY | O_CLOEXEC);
    // errno is read before close() can change it, so the message names the open or fsync failure.
    if (fd < 0 || fsync(fd) != 0) {
        const int err = errno;
        if (fd >= 0)
            close(fd);
        *errorText = QStringLiteral("Cannot write %1: %2.").arg(m_destination, systemText(err));
        return false;
    }
    close(fd);
    // On failure the temporary file remains uncommitted, so the destructor still removes it.
    if (std::rename(m_temporary.constData(), QFile::encodeName(m_destination).constData()) != 0) {
        const int err = errno;
        *errorText = QStringLiteral("Cannot replace %1: %2.").arg(m_destination, systemText(err));
        return false;
    }
    m_committed = true;
    return true;
}
