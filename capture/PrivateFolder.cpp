#include "PrivateFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Closes a descriptor on every way out.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};
} // namespace

bool PrivateFolder::ensure(const QString &path, QString *errorText)
{
    const auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no folder given"));

    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return fail(QStringLiteral("the folder above it cannot be created"));

    const QByteArray native = QFile::encodeName(path);
    // mkdir never follows a link in the last component: an existing link
    // makes it fail with EEXIST and is caught below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(systemReason(errno));

    // Check and tighten through one descriptor, so the folder we judge is the
    // folder we change, even if the name is swapped in between.
    Descriptor fd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            struct stat linkInfo;
            if (::lstat(native.constData(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode))
                return fail(QStringLiteral("is a symbolic link, not a folder"));
            return fail(QStringLiteral("is not a folder"));
        }
        return fail(systemReason(errno));
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        return fail(systemReason(errno));
    if (!S_ISDIR(info.st_mode))
        return fail(QStringLiteral("is not a folder"));
    if (info.st_uid != ::geteuid())
        return fail(QStringLiteral("belongs to another user"));
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        return fail(systemReason(errno));
    return true;
}

QString PrivateFolder::recordingFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/recording");
}
