#pragma once

#include "CurlHandles.h"
#include "S3Location.h"
#include "VideoStorage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

// The access key pair; the secret never appears in a message or log.
struct S3Credentials {
    std::string accessKey;
    std::string secretKey;
};

// A request the store refused or could not be sent. The text names the
// operation, the key and the store's own error code, never a credential.
class S3Error : public StorageUnavailable
{
public:
    S3Error(const std::string &text, long httpStatus)
        : StorageUnavailable(text)
        , m_status(httpStatus)
    {
    }
    long httpStatus() const { return m_status; } // 0: no answer at all

private:
    long m_status;
};

struct S3ObjectInfo {
    std::uint64_t size = 0;
    std::int64_t modifiedUnix = 0;
};

struct S3ListedObject {
    std::string key;
    std::int64_t modifiedUnix = 0;
};

struct S3PendingUpload {
    std::string key;
    std::string uploadId;
    std::int64_t initiatedUnix = 0;
};

struct S3BodyReader;
class CurlOptions;

// A file region sent as a request body, read with pread so several parts
// of one file can go out one after another without seeking.
struct S3FileSlice {
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The S3 calls we need, over path-style addresses, signed by libcurl's
// SigV4. Every call is blocking and uses its own connection handle, so
// one client serves any number of threads. Failures throw S3Error.
class S3Client
{
public:
    S3Client(S3Location location, S3Credentials credentials);

    const S3Location &location() const { return m_location; }

    // Creates the bucket of the location (set-up and tests; the service
    // expects its bucket to exist). An existing bucket of ours is fine.
    void createBucket() const;

    void putObject(const std::string &key, const S3FileSlice &body) const;
    std::string createMultipartUpload(const std::string &key) const;
    // The part's ETag, needed to complete the upload. Parts count from 1.
    std::string uploadPart(const std::string &key, const std::string &uploadId, int partNumber,
                           const S3FileSlice &body) const;
    void completeMultipartUpload(const std::string &key, const std::string &uploadId,
                                 const std::vector<std::string> &etags) const;
    // Missing uploads are not an error: an abort may be repeated.
    void abortMultipartUpload(const std::string &key, const std::string &uploadId) const;

    // nullopt when there is no such object.
    std::optional<S3ObjectInfo> headObject(const std::string &key) const;
    // Reads up to `n` bytes from `offset` into `buffer`; 0 past the end.
    // `connection` is reused between calls of one reader (keep-alive).
    std::size_t getRange(CurlEasy &connection, const std::string &key, std::uint64_t offset, char *buffer,
                         std::size_t n) const;
    // Missing objects are not an error.
    void deleteObject(const std::string &key) const;

    std::vector<S3ListedObject> listObjects(const std::string &prefix) const;
    std::vector<S3PendingUpload> listMultipartUploads(const std::string &prefix) const;

private:
    struct Request;
    struct Response;
    void setUp(CurlOptions &o, const std::string &url, char *errorText) const;
    static void attachBody(CurlOptions &o, const Request &req, S3BodyReader &reader, CurlList &headers);
    static void attachAnswer(CurlOptions &o, Request &req, Response &res);
    Response perform(CurlEasy &h, Request &req) const;
    Response performChecked(Request &req, const char *what) const;
    std::string urlOf(const std::string &key, const std::string &query) const;

    S3Location m_location;
    S3Credentials m_credentials;
    std::string m_sigv4;
};

// The text of every <tag>...</tag> in `xml`, entities decoded. Enough for
// the flat answers S3 gives; not a general XML reader.
std::vector<std::string> xmlValues(std::string_view xml, std::string_view tag);
// "2026-01-02T03:04:05.000Z" as Unix seconds; nullopt when malformed.
std::optional<std::int64_t> parseIsoTime(std::string_view text);

} // namespace server
