/*
 * Keeps each upload service's key in the desktop secret store through QKeychain, one job per call.
 * Every entry shares one service name and is told apart by the account from accountFor(). Each job
 * is parented to the store and reports once it finishes, through keyRead() or changed(); write()
 * checks the key before any job starts.
 */
#include "UploadKeyStore.h"

#include <QRegularExpression>
#include <QUrl>

#include <qt6keychain/keychain.h>

namespace {
// The entry's service name in the secret store, shown by its managers.
const QString kStoreService = QStringLiteral("Vidlark upload key");
} // namespace

UploadKeyStore::UploadKeyStore(QObject* parent)
    : QObject(parent)
{
}

bool UploadKeyStore::isValidKey(const QString& key)
{
    // Anchored at both ends, so the whole key must match. An empty key fails because at least one
    // character is needed, and "=" may appear only at the end: "abc==" passes, "a b" does not.
    static const QRegularExpression token68(QStringLiteral("^[A-Za-z0-9._~+/-]+=*$"));
    return token68.match(key).hasMatch();
}

QString UploadKeyStore::accountFor(const QString& serviceUrl)
{
    QUrl url(serviceUrl.trimmed());
    // Only the host is lowered, so addresses that differ in host case or a trailing slash share
    // one entry while path case still counts.
    url.setHost(url.host().toLower());
    return url.adjusted(QUrl::StripTrailingSlash).toString();
}

void UploadKeyStore::read(const QString& serviceUrl)
{
    // Deletes itself once it has answered; parented so it also goes with us.
    auto* job = new QKeychain::ReadPasswordJob(kStoreService, this);
    job->setKey(accountFor(serviceUrl));
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        // A missing entry is not a problem: an empty key with an empty problem.
        if (job->error() == QKeychain::NoError)
            emit keyRead(job->textData(), QString());
        else if (job->error() == QKeychain::EntryNotFound)
            emit keyRead(QString(), QString());
        else
            emit keyRead(QString(), job->errorString());
    });
    job->start();
}

void UploadKeyStore::write(const QString& serviceUrl, const QString& key)
{
    if (!isValidKey(key)) {
        // Answered later all the same, as the store itself would.
        const QString problem = tr("This is not an upload key: it may hold only letters, digits and . _ ~ + / - =");
        // Queued, so changed() arrives only after write() has returned.
        QMetaObject::invokeMethod(
            this, [this, problem] { emit changed(problem); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(kStoreService, this);
    job->setKey(accountFor(serviceUrl));
    job->setTextData(key);
    connect(job, &QKeychain::Job::finished, this,
            [this, job] { emit changed(job->error() == QKeychain::NoError ? QString() : job->errorString()); });
    job->start();
}

void UploadKeyStore::forget(const QString& serviceUrl)
{
    auto* job = new QKeychain::DeletePasswordJob(kStoreService, this);
    job->setKey(accountFor(serviceUrl));
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        // Deleting an entry that was never stored counts as done.
        const bool gone = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
        emit changed(gone ? QString() : job->errorString());
    });
    job->start();
}
