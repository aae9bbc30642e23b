#include "SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QStandardPaths>

SingleInstanceGuard::SingleInstanceGuard() = default;

// Unlocks (removes the file) when the holder ends normally.
SingleInstanceGuard::~SingleInstanceGuard() = default;

QString SingleInstanceGuard::lockFilePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return {};
    return dir + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".lock");
}

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire()
{
    const QString path = lockFilePath();
    if (path.isEmpty()) {
        m_errorString = QStringLiteral("no private runtime folder (XDG_RUNTIME_DIR) is usable for the instance lock");
        return Failed;
    }
    m_lock = std::make_unique<QLockFile>(path);
    // Staleness is decided by the holder's process id only: a running instance
    // keeps its lock however long it runs.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Acquired;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        return HeldByAnother;
    case QLockFile::PermissionError:
        m_errorString = QStringLiteral("no permission to create the instance lock %1").arg(path);
        return Failed;
    default:
        m_errorString = QStringLiteral("the instance lock %1 could not be created").arg(path);
        return Failed;
    }
}
