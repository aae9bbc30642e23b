#include "UploadPipeline.h"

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
    const ServerConfig &c = ctx.config;
    if (head.find(http::field::content_encoding) != head.end()) {
        a.refusal = refusal(ctx, 415, Refusal::ContentEncoding, "Content-Encoding is not accepted on uploads.\n");
    } else if (chunked || !contentLength) {
        a.refusal = refusal(ctx, 411, Refusal::LengthRequired, "The upload needs a Content-Length.\n");
    } else if (*contentLength > c.maxUploadBytes()) {
        a.refusal = refusal(ctx, 413, Refusal::TooLarge,
                            "The upload is larger than " + std::to_string(c.maxUploadMb) + " MiB.\n");
    } else if (!validDimension(queryValue(t.query, "width")) || !validDimension(queryValue(t.query, "height"))) {
        a.refusal = refusal(ctx, 400, Refusal::BadQuery,
                            "width and height must be whole numbers from 1 to 16384.\n");
    }
    if (a.refusal)
        return a;
    const auto ct = head.find(http::field::content_type);
    const auto boundary = ct == head.end() ? std::nullopt : MultipartParser::boundaryOf(ct->value());
    if (!boundary) {
        a.refusal = refusal(ctx, 400, Refusal::BadForm, "The upload must be multipart/form-data with a boundary.\n");
        return a;
    }
    a.boundary = *boundary;
    // Said before the body is sent; the place itself is taken once it has
    // arrived (an upload may take minutes to send).
    if (ctx.mediaQueue.full()) {
        a.refusal = busy(ctx);
        return a;
    }
    ClientGate::Full full = ClientGate::Full::No;
    a.ticket = ctx.gate.enter(client, &full);
    if (full == ClientGate::Full::Service) {
        a.refusal = refusal(ctx, 503, Refusal::TooManyUploads, "The service is receiving as many uploads as it can. "
                                                                "Please try again shortly.\n");
        a.refusal->headers.emplace_back("Retry-After", std::to_string(kBusyRetryS));
        return a;
    }
    if (!a.ticket) {
        a.refusal = refusal(ctx, 429, Refusal::TooManyUploads, "Too many uploads at once from your address.\n");
        return a;
    }
    // The upload would leave too little room, beside what the uploads in
    // progress were promised: say so before it is sent. It needs its size
    // twice: the upload and its rewrite exist together until the check ends.
    a.space = ctx.space.claim(2 * *contentLength, ctx.storage.freeBytes(), c.minFreeMb * 1024 * 1024);
    if (!a.space) {
        a.refusal = refusal(ctx, 507, Refusal::NoSpace, "The service has no room for this upload.\n");
        return a;
    }
    const auto expect = head.find(http::field::expect);
    a.expectContinue = expect != head.end() && equalsIgnoreCase(trim(expect->value()), "100-continue");
    return a;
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
    std::error_code ec;
    VideoRecord rec;
    rec.id = newVideoId();
    const std::string token = newDeleteToken();
    rec.tokenHash = tokenHash(token);
    rec.bytes = std::filesystem::file_size(m_video->path(), ec);
    rec.width = m_outcome.width;
    rec.height = m_outcome.height;
    rec.durationMs = m_outcome.durationMs;
    rec.createdUnix = std::int64_t(std::time(nullptr));
    rec.keyName = m_keyName;
    try {
        m_video->closeFile();
        m_ctx.storage.store(m_video->path(), rec.id, ObjectKind::Video);
        m_video->release();
        rec.hasPoster = m_outcome.hasPoster && storePoster(rec.id);
        m_ctx.metadata.add(rec);
    } catch (const StorageUnavailable &e) {
        // One line says why; the clean-up below would only repeat it.
        logProblem(std::string("the video store is not available: ") + e.what());
        try {
            m_ctx.storage.remove(rec.id);
        } catch (const std::exception &) {
        }
        return Reply::text(503, "The video store is not available now. Please try again later.\n");
    } catch (const std::exception &e) {
        logProblem(e.what());
        try {
            m_ctx.storage.remove(rec.id);
        } catch (const std::exception &e2) {
            logProblem(e2.what());
        }
        if (dynamic_cast<const MetadataUnavailable *>(&e))
            return Reply::text(503, "The service's database is not available now. Please try again later.\n");
        return Reply::text(500, "The upload could not be stored.\n");
    }
    m_ctx.metrics.uploadStored(rec.bytes);
    Reply r = Reply::text(200, m_ctx.publicUrl + "/v/" + rec.id);
    r.contentType = "text/plain; charset=utf-8";
    r.headers.emplace_back("X-Delete-Url", m_ctx.publicUrl + "/d/" + rec.id + "/" + token);
    return r;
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
