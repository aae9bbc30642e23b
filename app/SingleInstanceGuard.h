#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Keeps a second Vidlark of the same user from starting. The lock file lives in
// the user's private runtime folder; a lock left behind by a crashed holder is
// recognised by its process id and taken over, so a crash never locks the user
// out. Needs only the application name to be set, not an application object.
class SingleInstanceGuard
{
public:
    enum Outcome { Acquired, HeldByAnother, Failed };

    SingleInstanceGuard();
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    Outcome acquire();
    // Why acquire() failed, for Failed.
    QString errorString() const { return m_errorString; }
    // The lock file's path; empty when no runtime folder could be found.
    static QString lockFilePath();

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_errorString;
};
