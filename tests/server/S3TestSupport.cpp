/*
 * Reads the test cluster's object-store endpoint and key pair from the file named by
 * VIDLARK_S3_ENV and builds S3 locations, clients, fresh buckets and --storage arguments from
 * them; load must succeed before the other methods give usable values. ScopedS3Keys saves the two
 * AWS key variables, sets the given pair, and on destruction puts each old value back, or unsets
 * the variable if it was not set before.
 */
#include "S3TestSupport.h"

#include <QFile>
#include <QUuid>

namespace {

// An unset variable is kept apart from one set to an empty value, so that restore knows whether to
// unset it or put the old value back.
std::optional<QByteArray> currentValue(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void restore(const char *name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

} // namespace

bool S3TestEnv::load(QString &error)
{
    const QString path = qEnvironmentVariable("VIDLARK_S3_ENV");
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        error = "no object store: cannot read " + path + " (run through ctest, which starts the test cluster)";
        return false;
    }
    // Each line is NAME=VALUE. Lines without '=' and unknown names are skipped, and a later line
    // for the same name overwrites an earlier one. Only the value is trimmed, so a name with
    // surrounding spaces does not match.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        if (name == "VIDLARK_S3_ENDPOINT")
            endpoint = value;
        else if (name == "VIDLARK_S3_ACCESS_KEY")
            accessKey = value;
        else if (name == "VIDLARK_S3_SECRET_KEY")
            secretKey = value;
    }
    if (endpoint.isEmpty() || accessKey.isEmpty() || secretKey.isEmpty()) {
        error = path + " lacks the endpoint or the keys";
        return false;
    }
    return true;
}

server::S3Location S3TestEnv::location(const QString &bucket, std::uint64_t partBytes) const
{
    server::S3Location loc;
    loc.bucket = bucket.toStdString();
    loc.endpoint = endpoint.toStdString();
    loc.partBytes = partBytes;
    return loc;
}

server::S3Client S3TestEnv::client(const QString &bucket, std::uint64_t partBytes) const
{
    return server::S3Client(location(bucket, partBytes), {accessKey.toStdString(), secretKey.toStdString()});
}

QString S3TestEnv::newBucket() const
{
    // Id128 gives 32 hex digits with no braces or dashes; the first 20 of them keep the name short
    // but still unique per call.
    const QString name = "vl-" + QUuid::createUuid().toString(QUuid::Id128).left(20);
    client(name).createBucket();
    return name;
}

QString S3TestEnv::storageArgument(const QString &bucket, int partMb) const
{
    // The region is always us-east-1; part-mb is left out when partMb is zero or less.
    QString arg = "s3://" + bucket + "?endpoint=" + endpoint + "&region=us-east-1";
    if (partMb > 0)
        arg += "&part-mb=" + QString::number(partMb);
    return arg;
}

ScopedS3Keys::ScopedS3Keys(const QString &accessKey, const QString &secretKey)
    : m_oldAccess(currentValue("AWS_ACCESS_KEY_ID"))
    , m_oldSecret(currentValue("AWS_SECRET_ACCESS_KEY"))
{
    qputenv("AWS_ACCESS_KEY_ID", accessKey.toUtf8());
    qputenv("AWS_SECRET_ACCESS_KEY", secretKey.toUtf8());
}

ScopedS3Keys::~ScopedS3Keys()
{
    restore("AWS_ACCESS_KEY_ID", m_oldAccess);
    restore("AWS_SECRET_ACCESS_KEY", m_oldSecret);
}
