#include "UploadPipeline.h"

#include "FailureReply.h"
#include "TextUtil.h"
#include "UploadKeys.h"
#include "VideoId.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

namespace server {

namespace {

// Picture sizes a client may announce; the stored size comes from the file.
constexpr std::uint64_t kMaxDimension = 16384;

// When every place for an upload is taken, uploads end within seconds to
// minutes; a client told to come back after this long tries again soon
// without hammering.
constexpr int kBusyRetryS = 10;

bool validDimension(const std::optional<std::string> &v)
{
    if (!v)
        return false;
    const auto n = parseUnsigned(*v);
    return n && *n >= 1 && *n <= kMaxDimension;
}

Reply refusal(ServiceContext &ctx, unsigned status, Refusal why, std::string text)
{
    ctx.metrics.refused(why);
    Reply r = Reply::text(status, std::move(text));
    return r;
}

void logProblem(const std::string &text) { std::cerr << "upload: " << text << std::endl; }

// The same answer for no key, a wrong one and a revoked one: a client
// learns nothing about which keys exist.
Reply keyRefusal(ServiceContext &ctx, bool presented)
{
    Reply r = refusal(ctx, 401, Refusal::NoValidKey,
                      "This service takes uploads only with a valid upload key "
                      "(\"Authorization: Bearer KEY\"). Ask its operator for one.\n");
    r.headers.emplace_back("WWW-Authenticate",
                           presented ? "Bearer realm=\"vidlark\", error=\"invalid_token\"" : "Bearer realm=\"vidlark\"");
    r.close = true;
    return r;
}

} // namespace

UploadPipeline::KeyAdmission UploadPipeline::admitKey(ServiceContext &ctx, const http::request_header<> &head,
                                                      std::optional<std::uint64_t> contentLength)
{
    KeyAdmission a;
    if (ctx.uploadAccess == UploadAccess::Open)
        return a;
    const auto field = head.find(http::field::authorization);
    const auto presented = field == head.end() ? std::nullopt : bearerCredentials(field->value());
    const auto key = presented ? matchingKey(ctx.metadata.keys(), *presented) : std::nullopt;
    if (!key) {
        a.refusal = keyRefusal(ctx, field != head.end());
        return a;
    }
    a.keyName = key->name;
    // Without a length the upload is refused next (411); nothing to count.
    if (!contentLength || !ctx.keyQuota.limited())
        return a;
    const std::int64_t since = std::int64_t(std::time(nullptr)) - KeyQuota::kWindowS;
    a.quota = ctx.keyQuota.claim(key->name, *contentLength, ctx.metadata.bytesStoredWithKeySince(key->name, since));
    if (!a.quota)
        a.refusal = refusal(ctx, 429, Refusal::KeyQuotaUsed,
                            "Upload quota of this key is used up for today (" + std::to_string(ctx.config.keyQuotaMbPerDay)
                                + " MiB in 24 hours).\n");
    return a;
}

UploadPipeline::Admission UploadPipeline::admit(ServiceContext &ctx, const http::request_header<> &head,
                                                const RequestTarget &t, const std::string &client, bool chunked,
                                                std::optional<std::uint64_t> contentLength)
{
    Admission a;
    a.refusal = refuseHead(ctx, head, t, chunked, contentLength);
    if (a.refusal)
        return a;
    const auto ct = head.find(http::field::content_type);
    const auto boundary = ct == head.end() ? std::nullopt : MultipartParser::boundaryOf(ct->value());
    if (!boundary) {
        a.refusal = refusal(ctx, 400, Refusal::BadForm, "The upload must be multipart/form-data with a boundary.\n");
        return a;
    }
    a.boundary = *boundary;
    a.refusal = takePlaces(ctx, a, client, *contentLength);
    if (a.refusal)
        return a;
    const auto expect = head.find(http::field::expect);
    a.expectContinue = expect != head.end() && equalsIgnoreCase(trim(expect->value()), "100-continue");
    return a;
}

// What the head alone refuses: an encoded body, no length, too large a
// length, a picture size out of bounds.
std::optional<Reply> UploadPipeline::refuseHead(ServiceContext &ctx, const http::request_header<> &head,
                                                const RequestTarget &t, bool chunked,
                                                std::optional<std::uint64_t> contentLength)
{
    const ServerConfig &c = ctx.config;
    if (head.find(http::field::content_encoding) != head.end())
        return refusal(ctx, 415, Refusal::ContentEncoding, "Content-Encoding is not accepted on uploads.\n");
    if (chunked || !contentLength)
        return refusal(ctx, 411, Refusal::LengthRequired, "The upload needs a Content-Length.\n");
    if (*contentLength > c.maxUploadBytes())
        return refusal(ctx, 413, Refusal::TooLarge, "The upload is larger than " + std::to_string(c.maxUploadMb) + " MiB.\n");
    if (!validDimension(queryValue(t.query, "width")) || !validDimension(queryValue(t.query, "height")))
        return refusal(ctx, 400, Refusal::BadQuery, "width and height must be whole numbers from 1 to 16384.\n");
    return std::nullopt;
}

// A place among the uploads (the service's and the client's) and room on
// disk, held in `a` for as long as the upload runs.
std::optional<Reply> UploadPipeline::takePlaces(ServiceContext &ctx, Admission &a, const std::string &client,
                                                std::uint64_t contentLength)
{
    // Said before the body is sent; the place itself is taken once it has
    // arrived (an upload may take minutes to send).
    if (ctx.mediaQueue.full())
        return busy(ctx);
    ClientGate::Full full = ClientGate::Full::No;
    a.ticket = ctx.gate.enter(client, &full);
    if (full == ClientGate::Full::Service) {
        Reply r = refusal(ctx, 503, Refusal::TooManyUploads, "The service is receiving as many uploads as it can. "
                                                             "Please try again shortly.\n");
        r.headers.emplace_back("Retry-After", std::to_string(kBusyRetryS));
        return r;
    }
    if (!a.ticket)
        return refusal(ctx, 429, Refusal::TooManyUploads, "Too many uploads at once from your address.\n");
    // The upload would leave too little room, beside what the uploads in
    // progress were promised: say so before it is sent. It needs its size
    // twice: the upload and its rewrite exist together until the check ends.
    a.space = ctx.space.claim(2 * contentLength, ctx.storage.freeBytes(), ctx.config.minFreeMb * 1024 * 1024);
    if (!a.space)
        return refusal(ctx, 507, Refusal::NoSpace, "The service has no room for this upload.\n");
    return std::nullopt;
}

UploadPipeline::UploadPipeline(ServiceContext &ctx, const std::string &boundary, std::string keyName)
    : m_ctx(ctx)
    , m_keyName(std::move(keyName))
    , m_parser(boundary, "attachment")
    , m_file(ctx.storage.temporaryFolder(), ".mp4")
{
}

bool UploadPipeline::consume(std::string_view bytes)
{
    if (m_failure)
        return false;
    const auto status = m_parser.feed(bytes, [this](std::string_view data) {
        m_writeError = m_file.write(data);
        return m_writeError == 0;
    });
    if (status != MultipartParser::Status::Failed)
        return true;
    if (m_parser.error() == MultipartParser::Error::SinkRefused)
        m_failure = refuseForWriteError(m_writeError);
    else
        m_failure = refuse(400, Refusal::BadForm, std::string("Bad upload: ") + toString(m_parser.error()) + ".\n");
    return false;
}

Reply UploadPipeline::refuse(unsigned status, Refusal why, std::string text)
{
    return refusal(m_ctx, status, why, std::move(text));
}

Reply UploadPipeline::refuseForWriteError(int err)
{
    if (err == ENOSPC || err == EDQUOT)
        return refuse(507, Refusal::NoSpace, "The service has no room for this upload.\n");
    logProblem(std::string("cannot write ") + m_file.path().string() + ": " + std::strerror(err));
    return Reply::text(500, "The upload could not be stored.\n");
}

Reply UploadPipeline::busy(ServiceContext &ctx)
{
    Reply r = refusal(ctx, 503, Refusal::MediaBusy, "The service is busy checking other videos. Please try again shortly.\n");
    r.headers.emplace_back("Retry-After", std::to_string(ctx.config.media.timeS));
    return r;
}

Reply UploadPipeline::check()
{
    if (m_failure)
        return std::move(*m_failure);
    if (m_parser.finish() != MultipartParser::Status::Done)
        return refuse(400, Refusal::BadForm, std::string("Bad upload: ") + toString(m_parser.error()) + ".\n");
    m_file.closeFile();
    m_video.emplace(m_ctx.storage.temporaryFolder(), ".mp4");
    m_poster.emplace(m_ctx.storage.temporaryFolder(), ".jpg");
    m_outcome = m_ctx.mediaWorker.check(m_file.path(), m_video->path(), m_poster->path());
    if (accepted() && m_outcome.soundToConvertMs > 0)
        convertSound();
    return accepted() ? Reply {} : refuseMedia();
}

// MP3 in MP4 plays silently on iPhones, iPads, Safari and older QuickTime,
// and Chromium's Media Source Extensions refuse it: the stored video
// carries AAC instead. The converted file takes the rewrite's place (and
// name), so storing it is the same as storing any other.
void UploadPipeline::convertSound()
{
    // Only the rewrite is needed from here: the upload's room goes to the
    // converted copy, within what the upload was promised.
    m_file.discard();
    UploadFile converted(m_ctx.storage.temporaryFolder(), ".mp4");
    const MediaOutcome done =
        m_ctx.mediaWorker.convertSound(m_video->path(), converted.path(), m_outcome.soundToConvertMs);
    if (done.kind != MediaOutcome::Kind::Accepted) {
        m_outcome.kind = done.kind;
        m_outcome.why = "its MP3 sound could not be converted to AAC: " + done.why;
        return;
    }
    std::error_code ec;
    if (const int err = converted.sync())
        ec.assign(err, std::generic_category());
    else
        std::filesystem::rename(converted.path(), m_video->path(), ec);
    if (ec) {
        m_outcome = MediaOutcome::failed("cannot keep the converted video " + converted.path().string() + ": "
                                         + ec.message());
        return;
    }
    converted.release();
}

Reply UploadPipeline::refuseMedia()
{
    if (m_outcome.kind == MediaOutcome::Kind::Refused) {
        logProblem("refused: " + m_outcome.why);
        return refuse(415, Refusal::NotMp4, "Only MP4 files with H.264 video are accepted: " + m_outcome.why + ".\n");
    }
    logProblem("the media check failed: " + m_outcome.why);
    if (m_ctx.storage.freeBytes() < m_ctx.config.minFreeMb * 1024 * 1024 + m_file.size())
        return refuse(507, Refusal::NoSpace, "The service has no room for this upload.\n");
    return Reply::text(500, "The upload could not be stored.\n");
}

Reply UploadPipeline::store()
{
    if (const int err = m_video->sync())
        return refuseForWriteError(err);
    if (m_ctx.storage.freeBytes() < m_ctx.config.minFreeMb * 1024 * 1024)
        return refuse(507, Refusal::NoSpace, "The service has no room for this upload.\n");
    const std::string token = newDeleteToken();
    VideoRecord rec = newRecord(token);
    if (std::optional<Reply> failed = storeAndList(rec))
        return std::move(*failed);
    m_ctx.metrics.uploadStored(rec.bytes);
    Reply r = Reply::text(200, m_ctx.publicUrl + "/v/" + rec.id);
    r.contentType = "text/plain; charset=utf-8";
    r.headers.emplace_back("X-Delete-Url", m_ctx.publicUrl + "/d/" + rec.id + "/" + token);
    return r;
}

VideoRecord UploadPipeline::newRecord(const std::string &token) const
{
    std::error_code ec;
    VideoRecord rec;
    rec.id = newVideoId();
    rec.tokenHash = tokenHash(token);
    rec.bytes = std::filesystem::file_size(m_video->path(), ec);
    rec.width = m_outcome.width;
    rec.height = m_outcome.height;
    rec.durationMs = m_outcome.durationMs;
    rec.createdUnix = std::int64_t(std::time(nullptr));
    rec.keyName = m_keyName;
    return rec;
}

// The video, then its poster, then its row: a video is listed only once
// its files are stored, and nothing of it is left when a step fails.
std::optional<Reply> UploadPipeline::storeAndList(VideoRecord &rec)
{
    try {
        m_video->closeFile();
        m_ctx.storage.store(m_video->path(), rec.id, ObjectKind::Video);
        m_video->release();
        rec.hasPoster = m_outcome.hasPoster && storePoster(rec.id);
        m_ctx.metadata.add(rec);
        return std::nullopt;
    } catch (const std::exception &e) {
        Reply r = failureReply(e, "upload: ", "The upload could not be stored.\n");
        try {
            m_ctx.storage.remove(rec.id);
        } catch (const std::exception &e2) {
            // With the store down, the line above already says why.
            if (!storageDown(e))
                logProblem(e2.what());
        }
        return r;
    }
}

// A video without a poster is still a video: failures only lose the
// preview picture.
bool UploadPipeline::storePoster(const std::string &id)
{
    try {
        if (m_poster->sync() != 0) {
            logProblem("cannot write the poster of " + id);
            return false;
        }
        m_poster->closeFile();
        m_ctx.storage.store(m_poster->path(), id, ObjectKind::Poster);
        m_poster->release();
        return true;
    } catch (const std::exception &e) {
        logProblem(e.what());
        return false;
    }
}

} // namespace server
