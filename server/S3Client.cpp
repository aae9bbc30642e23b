/*
 * Talks to an S3-style object store over HTTP through libcurl, which also signs each request with
 * SigV4. Every public call fills a private Request, and perform configures a fresh or reused easy
 * handle from it in three steps (setUp, attachBody, attachAnswer), runs it and gathers a Response.
 * performChecked turns any failure into an S3Error, while headObject and getRange read the
 * Response themselves because a 404 or 416 answer is an expected outcome for them. Request bodies
 * stream from file slices through readSlice, and answers are either capped in memory or written
 * straight into a caller's buffer through a RangeSink. A small XML scanner pulls values out of the
 * store's answers.
 */
#include "S3Client.h"

#include "CurlOptions.h"
#include "TextUtil.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace server {

// A file slice being sent, and why reading it failed, if it did.
struct S3BodyReader {
    // Copied from the request so that readSlice can read it through the pointer libcurl passes
    // back.
    S3FileSlice slice;
    // Bytes already handed to libcurl, so the next pread starts at offset + sent.
    std::uint64_t sent = 0;
    // The errno of a failed read, or EIO for a file that ended early; 0 means the slice was read
    // in full.
    int error = 0;
};

namespace {

// A store that accepts no connection within this long counts as down.
constexpr long kConnectTimeoutS = 10;
// A transfer that moves less than one byte for this long is given up; a
// healthy store never pauses that long, a hung one would hold a thread.
constexpr long kStallTimeoutS = 60;
// Error and listing answers are small; anything longer is cut here so a
// confused peer cannot fill our memory.
constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;

// Runs global libcurl set-up once per process, before any handle exists. If the set-up throws,
// call_once leaves the flag unset and the next client tries again.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("cannot initialise libcurl");
    });
}

CurlEasy newHandle()
{
    CurlEasy h(curl_easy_init());
    if (!h)
        throw std::runtime_error("cannot create a libcurl handle");
    return h;
}

// libcurl write callback for answers kept in memory. Returning fewer bytes than offered makes
// libcurl stop the transfer with a write error, which is how the kMaxAnswerBytes cap takes effect.
std::size_t appendAnswer(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *out = static_cast<std::string *>(user);
    const std::size_t n = size * count;
    if (out->size() + n > kMaxAnswerBytes)
        return 0;
    out->append(data, n);
    return n;
}

// libcurl read callback for a request body. It never sends past the slice: with length 10 and sent
// 8, a 16 KiB buffer gets only want = 2 bytes, and the following call returns 0 to end the body.
std::size_t readSlice(char *buffer, std::size_t size, std::size_t count, void *user)
{
    auto *r = static_cast<S3BodyReader *>(user);
    const std::uint64_t left = r->slice.length - r->sent;
    const std::size_t want = std::size_t(std::min<std::uint64_t>(left, size * count));
    if (want == 0)
        return 0;
    for (;;) {
        // pread takes an explicit offset, so the descriptor's shared position is neither used nor
        // moved.
        const ssize_t got = ::pread(r->slice.fd, buffer, want, off_t(r->slice.offset + r->sent));
        if (got > 0) {
            r->sent += std::uint64_t(got);
            return std::size_t(got);
        }
        // A read interrupted by a signal is retried rather than reported as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        // The file ended early or cannot be read: the request must fail
        // rather than send a short object.
        r->error = got == 0 ? EIO : errno;
        // libcurl then ends the transfer with an error, and performChecked reports r->error in
        // place of that error.
        return CURL_READFUNC_ABORT;
    }
}

// Where a ranged GET lands: a success answer goes into the caller's buffer, anything else into
// errorBody. handle lets the callback read the status code in the middle of the transfer.
struct RangeSink {
    char *buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t filled = 0;
    std::string errorBody; // an error answer goes here instead
    long status = 0;
    CURL *handle = nullptr;
};

// libcurl write callback for getRange. The status is read on the first call, because the header
// has arrived by then, and is kept for the remaining chunks.
std::size_t writeRange(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *s = static_cast<RangeSink *>(user);
    const std::size_t n = size * count;
    // A status that cannot be read stays 0: the bytes then go to the error
    // answer, never into the range.
    if (s->status == 0)
        static_cast<void>(curl_easy_getinfo(s->handle, CURLINFO_RESPONSE_CODE, &s->status));
    if (s->status != 206 && s->status != 200)
        return appendAnswer(data, size, count, &s->errorBody);
    // Writes nothing past capacity; returning 0 makes the transfer fail instead of overrunning the
    // buffer.
    if (s->filled + n > s->capacity)
        return 0; // more than we asked for: a peer that ignores ranges
    std::memcpy(s->buffer + s->filled, data, n);
    s->filled += n;
    return n;
}

// libcurl header callback: it is called once per header line and keeps the trimmed value of the
// last ETag line. Any quotes in the value stay, so completeMultipartUpload sends the ETag back
// exactly as the store wrote it.
std::size_t collectEtag(char *data, std::size_t size, std::size_t count, void *user)
{
    const std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && equalsIgnoreCase(trim(line.substr(0, colon)), "etag"))
        *static_cast<std::string *>(user) = std::string(trim(line.substr(colon + 1)));
    return n;
}

// Replaces only the five named XML entities; any other text beginning with & passes through
// unchanged.
std::string xmlDecode(std::string_view s)
{
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool matched = false;
        if (s[i] == '&') {
            for (const auto &[name, ch] : entities) {
                if (s.substr(i, name.size()) == name) {
                    out += ch;
                    i += name.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            out += s[i++];
    }
    return out;
}

// An empty result from xmlValues becomes the fallback, so a missing tag yields "" or a text chosen
// by the caller.
std::string firstOr(const std::vector<std::string> &v, std::string fallback = {})
{
    return v.empty() ? std::move(fallback) : v.front();
}

// Query strings are signed as written, so they are built here already in
// the canonical form: names sorted, every value present and encoded.
std::string query(std::initializer_list<std::pair<std::string_view, std::string_view>> sortedPairs)
{
    // For example, {{"partNumber", "3"}, {"uploadId", id}} becomes "partNumber=3&uploadId="
    // followed by the encoded id.
    std::string q;
    for (const auto &[name, value] : sortedPairs) {
        if (!q.empty())
            q += '&';
        q += std::string(name) + "=" + percentEncode(value);
    }
    return q;
}

// Encodes each path segment on its own and keeps the slashes between segments, so the key's levels
// stay levels in the URL path.
std::string encodeKey(const std::string &key)
{
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = key.find('/', start);
        // When no slash is found, slash - start is very large and substr clamps it to the rest of
        // the key.
        out += percentEncode(std::string_view(key).substr(start, slash - start));
        if (slash == std::string::npos)
            return out;
        out += '/';
        start = slash + 1;
    }
}

} // namespace

// What one call asks of the store. Pointer members refer to objects owned by the calling frame and
// must outlive perform.
struct S3Client::Request {
    const char *method = "GET";
    std::string key;
    std::string query;
    const S3FileSlice *file = nullptr; // a body streamed from a file
    std::string body; // or a short one in memory
    bool headOnly = false;
    std::string range;
    RangeSink *rangeSink = nullptr;
    std::string *etag = nullptr;
};

// curlCode and curlText describe failure to send or receive, status is the HTTP answer (0 when
// none arrived), and fileError is set when reading the body file failed.
struct S3Client::Response {
    CURLcode curlCode = CURLE_OK;
    std::string curlText;
    long status = 0;
    std::string body;
    int fileError = 0;
};

// The signing string takes the form provider:provider:region:service, which libcurl's AWS_SIGV4
// option expects.
S3Client::S3Client(S3Location location, S3Credentials credentials)
    : m_location(std::move(location))
    , m_credentials(std::move(credentials))
    , m_sigv4("aws:amz:" + m_location.region + ":s3")
{
    initCurlOnce();
}

std::string S3Client::urlOf(const std::string &key, const std::string &q) const
{
    // A path-style address: the bucket is a path segment, not part of the host name.
    std::string url = m_location.endpoint + "/" + m_location.bucket + "/" + encodeKey(key);
    if (!q.empty())
        url += "?" + q;
    return url;
}

void S3Client::setUp(CurlOptions &o, const std::string &url, char *errorText) const
{
    // The reset drops every option from the handle's previous request, because getRange reuses one
    // handle across calls. The connection itself stays open for reuse.
    curl_easy_reset(o.handle());
    o.set(CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for timeouts, which is required when several threads run
    // transfers at the same time.
    o.set(CURLOPT_NOSIGNAL, 1L);
    o.set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    // Together with LOW_SPEED_TIME, this aborts a transfer that moves under 1 byte per second for
    // kStallTimeoutS seconds.
    o.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    o.set(CURLOPT_LOW_SPEED_TIME, kStallTimeoutS);
    // Restricts the request to HTTP and HTTPS.
    o.set(CURLOPT_PROTOCOLS_STR, "http,https");
    o.set(CURLOPT_AWS_SIGV4, m_sigv4.c_str());
    o.set(CURLOPT_USERNAME, m_credentials.accessKey.c_str());
    o.set(CURLOPT_PASSWORD, m_credentials.secretKey.c_str());
    // libcurl writes its detailed error text into this buffer, which lives in perform's frame;
    // perform clears the option before returning.
    o.set(CURLOPT_ERRORBUFFER, errorText);
}

// What goes out: a file slice, a short XML body, nothing (HEAD, GET, DELETE).
void S3Client::attachBody(CurlOptions &o, const Request &req, S3BodyReader &reader, CurlList &headers)
{
    // The checks run in order: a file body makes the request an upload, a POST sends the in-memory
    // body, and a HEAD request sends no body. Any other method that is not GET, such as DELETE or
    // the body-less PUT of createBucket, is set as a custom verb.
    if (req.file) {
        reader.slice = *req.file;
        o.set(CURLOPT_UPLOAD, 1L);
        o.set(CURLOPT_INFILESIZE_LARGE, curl_off_t(req.file->length));
        o.set(CURLOPT_READFUNCTION, readSlice);
        o.set(CURLOPT_READDATA, &reader);
    } else if (std::strcmp(req.method, "POST") == 0) {
        o.set(CURLOPT_POST, 1L);
        o.set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
        // libcurl reads this pointer during the transfer without copying it, so req.body has to
        // stay alive until perform returns, and it does.
        o.set(CURLOPT_POSTFIELDS, req.body.c_str());
        appendHeader(headers, "Content-Type: application/xml");
    } else if (req.headOnly) {
        o.set(CURLOPT_NOBODY, 1L);
        // Asks libcurl to parse Last-Modified, which headObject then reads as CURLINFO_FILETIME_T.
        o.set(CURLOPT_FILETIME, 1L);
    } else if (std::strcmp(req.method, "GET") != 0) {
        o.set(CURLOPT_CUSTOMREQUEST, req.method);
    }
}

// Where the answer goes: the caller's buffer for a range, else the
// response's body (capped); the ETag header when asked for.
void S3Client::attachAnswer(CurlOptions &o, Request &req, Response &res)
{
    if (!req.range.empty())
        o.set(CURLOPT_RANGE, req.range.c_str());
    if (req.rangeSink) {
        // Gives writeRange the handle it needs to read the status code.
        req.rangeSink->handle = o.handle();
        o.set(CURLOPT_WRITEFUNCTION, writeRange);
        o.set(CURLOPT_WRITEDATA, req.rangeSink);
    } else {
        o.set(CURLOPT_WRITEFUNCTION, appendAnswer);
        o.set(CURLOPT_WRITEDATA, &res.body);
    }
    if (req.etag) {
        o.set(CURLOPT_HEADERFUNCTION, collectEtag);
        o.set(CURLOPT_HEADERDATA, req.etag);
    }
}

S3Client::Response S3Client::perform(CurlEasy &h, Request &req) const
{
    Response res;
    CURL *c = h.get();
    char errorText[CURL_ERROR_SIZE] = {};
    CurlOptions o(c);
    // setUp resets the handle, so it has to run before any other option is set.
    setUp(o, urlOf(req.key, req.query), errorText);
    CurlList headers;
    // libcurl 7.88 signs only with this header present; the body itself
    // is left unsigned so it can stream (TLS protects it on the way).
    appendHeader(headers, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
    // No "Expect:" override here: libcurl 7.88 would sign the blank header
    // without sending it, and the store rightly refuses the signature.
    S3BodyReader reader;
    attachBody(o, req, reader, headers);
    o.set(CURLOPT_HTTPHEADER, headers.get());
    attachAnswer(o, req, res);
    if (o.code() != CURLE_OK) {
        res.curlCode = o.code();
        res.curlText = o.failure();
    } else {
        // The stored curlText is libcurl's detailed message when one was written, and otherwise
        // the generic text for the code.
        res.curlCode = curl_easy_perform(c);
        res.curlText = errorText[0] ? errorText : curl_easy_strerror(res.curlCode);
        // Without its status an answer cannot be told from a success.
        const CURLcode info = curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &res.status);
        if (res.curlCode == CURLE_OK && info != CURLE_OK) {
            res.curlCode = info;
            res.curlText = std::string("cannot read the answer's status: ") + curl_easy_strerror(info);
        }
    }
    res.fileError = reader.error;
    // Moves a ranged GET's error answer to where callers look for the store's error code.
    if (req.rangeSink && !req.rangeSink->errorBody.empty())
        res.body = std::move(req.rangeSink->errorBody);
    // The handle keeps pointers into this frame; drop them with it. Setting
    // a pointer option to null copies nothing and cannot fail, and the next
    // request resets the handle before anything else anyway: the answers
    // are deliberately not looked at.
    static_cast<void>(curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr));
    static_cast<void>(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr));
    return res;
}

// Runs a request and turns every failure into one S3Error whose text says
// what failed and why, in the store's own words where it gave any.
S3Client::Response S3Client::performChecked(Request &req, const char *what) const
{
    // A new handle for each call, so one client can serve any number of threads without sharing a
    // handle.
    CurlEasy h = newHandle();
    Response res = perform(h, req);
    const std::string subject =
        std::string(what) + " " + m_location.bucket + "/" + req.key + " at " + m_location.endpoint;
    // The file error is checked before the curl code, because an aborted read also shows up as a
    // curl failure, and the file's own cause is the useful one to report.
    if (res.fileError)
        throw S3Error(subject + ": the local file could not be read: " + std::strerror(res.fileError), 0);
    if (res.curlCode != CURLE_OK)
        throw S3Error(subject + ": " + res.curlText, 0);
    // Any status from 300 up, redirects included, is treated as a failure. The error code is taken
    // from the answer's XML when the store sent one.
    if (res.status >= 300) {
        const std::string code = firstOr(xmlValues(res.body, "Code"), "no error code");
        throw S3Error(subject + ": HTTP " + std::to_string(res.status) + " " + code, res.status);
    }
    return res;
}

void S3Client::createBucket() const
{
    Request req;
    req.method = "PUT";
    try {
        performChecked(req, "cannot create the bucket");
    } catch (const S3Error &e) {
        // A 409 answer is taken to mean the bucket already exists.
        if (e.httpStatus() != 409)
            throw;
    }
}

void S3Client::putObject(const std::string &key, const S3FileSlice &body) const
{
    Request req;
    req.method = "PUT";
    req.key = key;
    req.file = &body;
    performChecked(req, "cannot store");
}

std::string S3Client::createMultipartUpload(const std::string &key) const
{
    Request req;
    req.method = "POST";
    req.key = key;
    // Renders as "?uploads=": a name with an empty value, in the same form that query() produces.
    req.query = "uploads=";
    const Response res = performChecked(req, "cannot start the upload of");
    const std::string id = firstOr(xmlValues(res.body, "UploadId"));
    if (id.empty())
        throw S3Error("the store gave no upload ID for " + key, res.status);
    return id;
}

std::string S3Client::uploadPart(const std::string &key, const std::string &uploadId, int partNumber,
                                 const S3FileSlice &body) const
{
    Request req;
    req.method = "PUT";
    req.key = key;
    // The pairs are given in alphabetical order, because query() keeps the order it is given and
    // signing needs the canonical sorted order.
    req.query = query({{"partNumber", std::to_string(partNumber)}, {"uploadId", uploadId}});
    req.file = &body;
    std::string etag;
    req.etag = &etag;
    performChecked(req, "cannot store a part of");
    if (etag.empty())
        throw S3Error("the store gave no ETag for part " + std::to_string(partNumber) + " of " + key, 200);
    return etag;
}

void S3Client::completeMultipartUpload(const std::string &key, const std::string &uploadId,
                                       const std::vector<std::string> &etags) const
{
    Request req;
    req.method = "POST";
    req.key = key;
    req.query = query({{"uploadId", uploadId}});
    req.body = "<CompleteMultipartUpload>";
    for (std::size_t i = 0; i < etags.size(); ++i)
        req.body += "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>" + etags[i] + "</ETag></Part>";
    req.body += "</CompleteMultipartUpload>";
    const Response res = performChecked(req, "cannot complete the upload of");
    // The store may fail the completion after answering 200: the error is
    // then in the body.
    if (!xmlValues(res.body, "Error").empty() || !xmlValues(res.body, "Code").empty())
        throw S3Error("cannot complete the upload of " + key + ": " + firstOr(xmlValues(res.body, "Code")), 200);
}

void S3Client::abortMultipartUpload(const std::string &key, const std::string &uploadId) const
{
    Request req;
    req.method = "DELETE";
    req.key = key;
    req.query = query({{"uploadId", uploadId}});
    try {
        performChecked(req, "cannot abort the upload of");
    } catch (const S3Error &e) {
        // A 404 means the upload is already gone, so repeating an abort succeeds.
        if (e.httpStatus() != 404)
            throw;
    }
}

std::optional<S3ObjectInfo> S3Client::headObject(const std::string &key) const
{
    Request req;
    req.method = "HEAD";
    req.key = key;
    req.headOnly = true;
    CurlEasy h = newHandle();
    // Runs perform directly rather than performChecked, because a 404 here is an answer (no such
    // object) and not an error.
    const Response res = perform(h, req);
    if (res.curlCode == CURLE_OK && res.status == 404)
        return std::nullopt;
    if (res.curlCode != CURLE_OK || res.status >= 300)
        throw S3Error("cannot read " + m_location.bucket + "/" + key + " at " + m_location.endpoint + ": "
                          + (res.curlCode != CURLE_OK ? res.curlText : "HTTP " + std::to_string(res.status)),
                      res.status);
    curl_off_t length = -1;
    curl_off_t mtime = -1;
    // Either left unread stays -1: no size is refused just below, and no
    // time is the same as the store giving none.
    static_cast<void>(curl_easy_getinfo(h.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length));
    static_cast<void>(curl_easy_getinfo(h.get(), CURLINFO_FILETIME_T, &mtime));
    if (length < 0)
        throw S3Error("the store gave no size for " + key, res.status);
    // A missing or unreadable time becomes 0.
    return S3ObjectInfo {std::uint64_t(length), mtime < 0 ? 0 : std::int64_t(mtime)};
}

std::size_t S3Client::getRange(CurlEasy &connection, const std::string &key, std::uint64_t offset, char *buffer,
                               std::size_t n) const
{
    if (n == 0)
        return 0;
    // A null handle is created on first use and then kept in the caller's handle for later calls,
    // so one reader's ranges reuse one connection.
    if (!connection)
        connection = newHandle();
    RangeSink sink;
    sink.buffer = buffer;
    sink.capacity = n;
    Request req;
    req.key = key;
    // HTTP byte ranges include both ends: offset 100 with n = 50 asks for "100-149".
    req.range = std::to_string(offset) + "-" + std::to_string(offset + n - 1);
    req.rangeSink = &sink;
    const Response res = perform(connection, req);
    // A 416 answer means offset lies at or past the end of the object, which is reported as 0
    // bytes read.
    if (res.curlCode == CURLE_OK && res.status == 416)
        return 0; // past the end
    // A 200 answer sends the whole object from its first byte, which matches the range only when
    // offset is 0. In that case writeRange fails the transfer if the object is larger than n.
    if (res.curlCode != CURLE_OK || (res.status != 206 && !(res.status == 200 && offset == 0)))
        throw S3Error("cannot read " + m_location.bucket + "/" + key + " at " + m_location.endpoint + ": "
                          + (res.curlCode != CURLE_OK
                                 ? res.curlText
                                 : "HTTP " + std::to_string(res.status) + " " + firstOr(xmlValues(res.body, "Code"))),
                      res.status);
    // Can be less than n near the end of the object.
    return sink.filled;
}

void S3Client::deleteObject(const std::string &key) const
{
    Request req;
    req.method = "DELETE";
    req.key = key;
    try {
        performChecked(req, "cannot delete");
    } catch (const S3Error &e) {
        // A 404 means there is nothing to delete, so a repeated delete succeeds.
        if (e.httpStatus() != 404)
            throw;
    }
}

std::vector<S3ListedObject> S3Client::listObjects(const std::string &prefix) const
{
    std::vector<S3ListedObject> out;
    std::string token;
    for (;;) {
        Request req;
        // The names are given in sorted order, as required for the signature: continuation-token,
        // list-type, prefix.
        req.query = token.empty() ? query({{"list-type", "2"}, {"prefix", prefix}})
                                  : query({{"continuation-token", token}, {"list-type", "2"}, {"prefix", prefix}});
        const Response res = performChecked(req, "cannot list");
        for (const std::string &entry : xmlValues(res.body, "Contents")) {
            S3ListedObject o;
            o.key = firstOr(xmlValues(entry, "Key"));
            o.modifiedUnix = parseIsoTime(firstOr(xmlValues(entry, "LastModified"))).value_or(0);
            out.push_back(std::move(o));
        }
        token = firstOr(xmlValues(res.body, "NextContinuationToken"));
        // Paging stops when the answer is not truncated, or when it gives no token to continue
        // from. The second check keeps a bad answer from repeating the same request forever.
        if (firstOr(xmlValues(res.body, "IsTruncated")) != "true" || token.empty())
            return out;
    }
}

std::vector<S3PendingUpload> S3Client::listMultipartUploads(const std::string &prefix) const
{
    std::vector<S3PendingUpload> out;
    std::string keyMarker, idMarker;
    for (;;) {
        Request req;
        req.query = keyMarker.empty()
            ? query({{"prefix", prefix}, {"uploads", ""}})
            : query({{"key-marker", keyMarker}, {"prefix", prefix}, {"upload-id-marker", idMarker}, {"uploads", ""}});
        const Response res = performChecked(req, "cannot list the unfinished uploads in");
        for (const std::string &entry : xmlValues(res.body, "Upload")) {
            S3PendingUpload u;
            u.key = firstOr(xmlValues(entry, "Key"));
            u.uploadId = firstOr(xmlValues(entry, "UploadId"));
            u.initiatedUnix = parseIsoTime(firstOr(xmlValues(entry, "Initiated"))).value_or(0);
            out.push_back(std::move(u));
        }
        keyMarker = firstOr(xmlValues(res.body, "NextKeyMarker"));
        idMarker = firstOr(xmlValues(res.body, "NextUploadIdMarker"));
        if (firstOr(xmlValues(res.body, "IsTruncated")) != "true" || keyMarker.empty())
            return out;
    }
}

// Finds exact "<tag>" text only, so tags with attributes are not matched, and each match ends at
// the first closing tag after it. An opening tag with no closing tag ends the scan.
std::vector<std::string> xmlValues(std::string_view xml, std::string_view tag)
{
    std::vector<std::string> out;
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = xml.find(open, pos);
        if (start == std::string_view::npos)
            return out;
        const std::size_t end = xml.find(close, start + open.size());
        if (end == std::string_view::npos)
            return out;
        out.push_back(xmlDecode(xml.substr(start + open.size(), end - start - open.size())));
        // Searching resumes after the closing tag, so the values come back in document order.
        pos = end + close.size();
    }
}

std::optional<std::int64_t> parseIsoTime(std::string_view text)
{
    // Checks the separators at their fixed positions. Anything after the seconds, such as
    // fractions or the zone, is ignored, and the time is read as UTC.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    auto num = [&](std::size_t at, std::size_t len) { return parseUnsigned(text.substr(at, len)); };
    const auto y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    // A seconds value of 60 is allowed, for a leap second.
    if (!y || !mo || !d || !h || !mi || !s || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59
        || *s > 60)
        return std::nullopt;
    std::tm tm {};
    tm.tm_year = int(*y) - 1900;
    tm.tm_mon = int(*mo) - 1;
    tm.tm_mday = int(*d);
    tm.tm_hour = int(*h);
    tm.tm_min = int(*mi);
    tm.tm_sec = int(*s);
    // timegm reads the fields as UTC, unlike mktime, which would apply the local zone.
    return std::int64_t(timegm(&tm));
}

void appendHeader(CurlList &list, const char *line)
{
    // On failure curl_slist_append returns null and leaves the old list intact. On success it
    // returns the head of the list, which is new when the list was empty.
    curl_slist *grown = curl_slist_append(list.get(), line);
    if (!grown)
        throw std::bad_alloc();
    // The list is released before the reset, so that when grown is the same head, reset does not
    // free the list it is about to hold.
    list.release();
    list.reset(grown);
}

} // namespace server
