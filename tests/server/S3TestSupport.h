#pragma once

#include "S3Client.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The test cluster's radosgw, as tests/server/ceph-one-node.sh left it in
// the s3.env file named by VIDLARK_S3_ENV.
struct S3TestEnv {
    QString endpoint;
    QString accessKey;
    QString secretKey;

    // False with `error` set when the cluster's file is missing or partial.
    bool load(QString &error);
    server::S3Location location(const QString &bucket, std::uint64_t partBytes = 64ull * 1024 * 1024) const;
    server::S3Client client(const QString &bucket, std::uint64_t partBytes = 64ull * 1024 * 1024) const;
    // A new empty bucket with a name no other test uses.
    QString newBucket() const;
    // The --storage value for a bucket on this cluster.
    QString storageArgument(const QString &bucket, int partMb = 0) const;
};

// Puts the key pair in this process's environment for the servers started
// while it lives (they inherit it), then puts back what was there.
class ScopedS3Keys
{
public:
    ScopedS3Keys(const QString &accessKey, const QString &secretKey);
    ~ScopedS3Keys();
    ScopedS3Keys(const ScopedS3Keys &) = delete;
    ScopedS3Keys &operator=(const ScopedS3Keys &) = delete;

private:
    std::optional<QByteArray> m_oldAccess;
    std::optional<QByteArray> m_oldSecret;
};
