#pragma once

#include <QObject>
#include <QString>

// The upload key of each upload service, kept in the desktop's secret store
// (never in the settings file) under the service's address, so a key is
// only ever sent to the service it was made for. Every call answers once,
// later, through a signal; nothing waits.
class UploadKeyStore : public QObject
{
    Q_OBJECT

public:
    explicit UploadKeyStore(QObject* parent = nullptr);

    void read(const QString& serviceUrl);
    void write(const QString& serviceUrl, const QString& key);
    void forget(const QString& serviceUrl);

    // What may travel in an "Authorization: Bearer" header: the characters
    // of its token syntax, nothing that could end the header line.
    static bool isValidKey(const QString& key);
    // The name a service's key is stored under: its address, without a
    // trailing slash and with the host in lower case.
    static QString accountFor(const QString& serviceUrl);

signals:
    // `key` is empty when none is stored; `problem` says why the store could
    // not be read (no secret service running, locked and not unlocked, ...).
    void keyRead(const QString& key, const QString& problem);
    // After write() or forget(): `problem` is empty when it was done.
    void changed(const QString& problem);
};
