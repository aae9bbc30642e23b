#include "UploadCompletion.h"

#include "FailureReply.h"
#include "VideoId.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

namespace server {

namespace {

void logProblem(const std::string &text) { std::cerr << "upload: " << text << std::endl; }

} // namespace

UploadCompletion::UploadCompletion(ServiceContext &ctx, std::string keyName)
    : m_ctx(ctx)
    , m_keyName(std::move(keyName))
{
}

Reply UploadCompletion::refusal(ServiceContext &ctx, unsigned status, Refusal why, std::string text)
{
    ctx.metrics.refused(why);
    return Reply::text(status, std::move(text));
}

Reply UploadCompletion::writeFailure(ServiceContext &ctx, int err, const std::filesystem::path &file)
{
    if (err == ENOSPC || err == EDQUOT)
        return refusal(ctx, 507, Refusal::NoSpace, "The service has no room for this upload.\n");
    logProblem(std::string("cannot write ") + file.string() + ": " + std::strerror(err));
    return Reply::text(500, "The upload could not be stored.\n");
}

Reply UploadCompletion::linkReply(const ServiceContext &ctx, const std::string &id, const std::string &token)
{
    Reply r = Reply::text(200, ctx.publicUrl + "/v/" + id);
    r.contentType = "text/plain; charset=utf-8";
    r.headers.emplace_back("X-Delete-Url", ctx.publicUrl + "/d/" + id + "/" + token);
    return r;
}

Reply UploadCompletion::check(const std::filesystem::path &upload, std::uint64_t uploadBytes,
                              std::function<void()> dropUpload)
{
    m_video.emplace(m_ctx.storage.temporaryFolder(), ".mp4");
    m_poster.emplace(m_ctx.storage.temporaryFolder(), ".jpg");
    m_outcome = m_ctx.mediaWorker.check(upload, m_video->path(), m_poster->path());
    if (accepted() && m_outcome.soundToConvertMs > 0)
        convertSound(dropUpload);
    return accepted() ? Reply {} : refuseMedia(uploadBytes);
}

// MP3 in MP4 plays silently on iPhones, iPads, Safari and older QuickTime,
// and Chromium's Media Source Extensions refuse it: the stored video
// carries AAC instead. The converted file takes the rewrite's place (and
// name), so storing it is the same as storing any other.
void UploadCompletion::convertSound(const std::function<void()> &dropUpload)
{
    // Only the rewrite is needed from here: the upload's room goes to the
    // converted copy, within what the upload was promised.
    if (dropUpload)
        dropUpload();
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
        m_outcome =
            MediaOutcome::failed("cannot keep the converted video " + converted.path().string() + ": " + ec.message());
        return;
    }
    converted.release();
}

Reply UploadCompletion::refuseMedia(std::uint64_t uploadBytes)
{
    if (m_outcome.kind == MediaOutcome::Kind::Refused) {
        logProblem("refused: " + m_outcome.why);
        return refusal(m_ctx, 415, Refusal::NotMp4,
                       "Only MP4 files with H.264 video are accepted: " + m_outcome.why + ".\n");
    }
    logProblem("the media check failed: " + m_outcome.why);
    if (m_ctx.storage.freeBytes() < m_ctx.config.minFreeMb * 1024 * 1024 + uploadBytes)
        return refusal(m_ctx, 507, Refusal::NoSpace, "The service has no room for this upload.\n");
    return Reply::text(500, "The upload could not be stored.\n");
}

Reply UploadCompletion::store()
{
    if (const int err = m_video->sync())
        return writeFailure(m_ctx, err, m_video->path());
    if (m_ctx.storage.freeBytes() < m_ctx.config.minFreeMb * 1024 * 1024)
        return refusal(m_ctx, 507, Refusal::NoSpace, "The service has no room for this upload.\n");
    const std::string token = newDeleteToken();
    VideoRecord rec = newRecord(token);
    if (std::optional<Reply> failed = storeAndList(rec))
        return std::move(*failed);
    m_ctx.metrics.uploadStored(rec.bytes);
    m_storedId = rec.id;
    m_deleteToken = token;
    return linkReply(m_ctx, rec.id, token);
}

VideoRecord UploadCompletion::newRecord(const std::string &token) const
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
std::optional<Reply> UploadCompletion::storeAndList(VideoRecord &rec)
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
bool UploadCompletion::storePoster(const std::string &id)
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
