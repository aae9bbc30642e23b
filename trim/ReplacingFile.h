#pragma once

#include <QByteArray>
#include <QString>

// A new file written beside the one it will replace, under a name made
// exclusively (nothing planted there is followed), and renamed over it only
// by commit(). Unless committed, it is removed when this goes, so a failed
// or cancelled write leaves the destination as it was.
class ReplacingFile
{
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Creates the temporary file with the permissions of `permissionsOf`
    // (when it exists).
    bool create(const QString &destination, const QString &permissionsOf, QString *errorText);
    QString temporaryPath() const { return QString::fromLocal8Bit(m_temporary); }
    // Flushes the written file to the disk (so a full disk shows here, not
    // later) and renames it over the destination.
    bool commit(QString *errorText);

private:
    QByteArray m_temporary;
    QString m_destination;
    bool m_committed = false;
};
