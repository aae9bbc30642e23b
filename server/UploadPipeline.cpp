#include "UploadPipeline.h"

#include "MediaCheck.h"
#include "TextUtil.h"
#include "VideoId.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

namespace server {

namespace {

// Picture sizes a client may announce; the stored size comes from the file.
constexpr std::uint64_t kMaxDimension = 16384;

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

} // namespace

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
    a.ticket = ctx.gate.enter(client);
    if (!a.ticket) {
        a.refusal = refusal(ctx, 429, Refusal::TooManyUploads, "Too many uploads at once from your address.\n");
        return a;
    }
    // The upload would leave too little room: say so before it is sent.
    const std::uint64_t minFree = c.minFreeMb * 1024 * 1024;
    if (ctx.storage.freeBytes() < *contentLength + minFree) {
        a.refusal = refusal(ctx, 507, Refusal::NoSpace, "The service has no room for this upload.\n");
        return a;
    }
    const auto expect = head.find(http::field::expect);
    a.expectContinue = expect != head.end() && equalsIgnoreCase(trim(expect->value()), "100-continue");
    return a;
}

UploadPipeline::UploadPipeline(ServiceContext &ctx, const std::string &boundary)
    : m_ctx(ctx)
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

Reply UploadPipeline::complete()
{
    if (m_failure)
        return std::move(*m_failure);
    if (m_parser.finish() != MultipartParser::Status::Done)
        return refuse(400, Refusal::BadForm, std::string("Bad upload: ") + toString(m_parser.error()) + ".\n");
    if (const int err = m_file.sync())
        return refuseForWriteError(err);
    m_file.closeFile();

    std::string why;
    const auto info = checkMp4H264(m_file.path(), why);
    if (!info)
        return refuse(415, Refusal::NotMp4, "Only MP4 files with H.264 video are accepted: " + why + ".\n");
    if (m_ctx.storage.freeBytes() < m_ctx.config.minFreeMb * 1024 * 1024)
        return refuse(507, Refusal::NoSpace, "The service has no room for this upload.\n");

    const auto jpeg = makePoster(m_file.path(), why);
    if (!jpeg)
        logProblem("no poster: " + why);

    VideoRecord rec;
    rec.id = newVideoId();
    const std::string token = newDeleteToken();
    rec.tokenHash = tokenHash(token);
    rec.bytes = m_file.size();
    rec.width = info->width;
    rec.height = info->height;
    rec.durationMs = info->durationMs;
    rec.createdUnix = std::int64_t(std::time(nullptr));
    try {
        m_ctx.storage.store(m_file.path(), rec.id, ObjectKind::Video);
        m_file.release();
        rec.hasPoster = jpeg && storePoster(rec.id, *jpeg);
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
bool UploadPipeline::storePoster(const std::string &id, const std::string &jpeg)
{
    try {
        UploadFile poster(m_ctx.storage.temporaryFolder(), ".jpg");
        if (poster.write(jpeg) != 0 || poster.sync() != 0) {
            logProblem("cannot write the poster of " + id);
            return false;
        }
        poster.closeFile();
        m_ctx.storage.store(poster.path(), id, ObjectKind::Poster);
        poster.release();
        return true;
    } catch (const std::exception &e) {
        logProblem(e.what());
        return false;
    }
}

} // namespace server
