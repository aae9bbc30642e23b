/*
 * Builds the replies for the service's pages and files. Each handler takes a StaticRequest or a
 * BlockingRequest, looks the video up in the metadata store where it needs one, and turns what it
 * finds into a Reply. Downloads go through downloadReply, which handles ranges and conditional
 * requests, and deletions go through deleteReply, which compares the token's hash to the stored
 * one before removeVideo runs.
 */
#include "Handlers.h"

#include "ByteRange.h"
#include "ExpirySweep.h"
#include "HeadRules.h"
#include "Pages.h"
#include "TextUtil.h"
#include "UploadPipeline.h"
#include "VideoId.h"

#include <cstdio>

namespace server {

namespace {

// Stored videos never change under their name; a day of caching spares
// repeated downloads while a deletion still takes effect soon after.
constexpr const char *kFileCacheControl = "public, max-age=86400";

Lang requestLang(const RequestTarget &t) { return langFromCode(queryValue(t.query, "lang").value_or("")); }

VideoView viewOf(const ServiceContext &ctx, const VideoRecord &r)
{
    VideoView v;
    v.id = r.id;
    v.publicUrl = ctx.publicUrl;
    v.width = r.width;
    v.height = r.height;
    v.durationMs = r.durationMs;
    v.bytes = r.bytes;
    v.createdUnix = r.createdUnix;
    v.hasPoster = r.hasPoster;
    return v;
}

Reply notFound() { return Reply::text(404, "Not found\n"); }

// The stylesheet and script change only with the program.
Reply staticFile(const char *contentType, const std::string &body)
{
    Reply r;
    r.contentType = contentType;
    r.body = body;
    r.headers.emplace_back("Cache-Control", "public, max-age=3600");
    return r;
}

std::string etagOf(const std::string &id, ObjectKind kind, std::uint64_t size)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "-%llx", static_cast<unsigned long long>(size));
    // The tag joins the ID, a kind letter and the size in hex: ID abc, video, 255 bytes gives
    // "abcv-ff".
    return "\"" + id + (kind == ObjectKind::Video ? "v" : "p") + buf + "\"";
}

std::string fieldOf(const http::fields &f, http::field name)
{
    const auto it = f.find(name);
    return it == f.end() ? std::string() : std::string(it->value());
}

} // namespace

Reply faqReply(const StaticRequest &r)
{
    const ServiceLimits limits {r.config.maxUploadMb, r.config.expireDays, r.config.maxUploadsPerClient};
    return Reply::page(faqPage(limits, requestLang(r.target)));
}

Reply healthReply(const StaticRequest &) { return Reply::text(200, "ok\n"); }

Reply metricsReply(const StaticRequest &r)
{
    Reply out = Reply::text(200, r.metrics.render());
    // The content type of the Prometheus text format, version 0.0.4.
    out.contentType = "text/plain; version=0.0.4; charset=utf-8";
    return out;
}

Reply stylesheetReply(const StaticRequest &) { return staticFile("text/css; charset=utf-8", stylesheet()); }

Reply scriptReply(const StaticRequest &) { return staticFile("text/javascript; charset=utf-8", script()); }

Reply videoPageReply(const BlockingRequest &r)
{
    const auto record = r.ctx.metadata.find(r.target.id);
    if (!record)
        return notFound();
    return Reply::page(videoPage(viewOf(r.ctx, *record), requestLang(r.target)));
}

Reply embedReply(const BlockingRequest &r)
{
    const auto record = r.ctx.metadata.find(r.target.id);
    if (!record)
        return notFound();
    return Reply::page(embedPage(viewOf(r.ctx, *record)), Reply::Kind::FramablePage);
}

Reply deleteConfirmReply(const BlockingRequest &r)
{
    const RequestTarget &t = r.target;
    const auto record = r.ctx.metadata.find(t.id);
    if (!record)
        return notFound();
    // Only the token's hash is stored, so the link's token is hashed and compared to it; the page
    // itself is given the token.
    if (!sameHash(tokenHash(t.token), record->tokenHash))
        return Reply::text(403, "This deletion link is not valid.\n");
    Reply out = Reply::page(deleteConfirmPage(viewOf(r.ctx, *record), t.token, requestLang(t)));
    // no-store keeps the page that holds the token out of caches.
    out.headers.emplace_back("Cache-Control", "no-store");
    return out;
}

namespace {

// 200, 206, 304 or 416 from Range and the conditional headers.
Reply downloadReply(ServiceContext &ctx, const RequestTarget &t, const http::fields &fields, ObjectKind kind)
{
    // The metadata row is looked up before the file, so a video whose row is gone answers 404 even
    // while its files remain.
    if (!ctx.metadata.find(t.id))
        return notFound();
    std::unique_ptr<StoredObject> file = ctx.storage.open(t.id, kind);
    if (!file)
        return notFound();
    const std::uint64_t size = file->size();
    const std::string etag = etagOf(t.id, kind, size);
    const std::int64_t mtime = file->modifiedUnix();

    Reply r;
    r.contentType = kind == ObjectKind::Video ? "video/mp4" : "image/jpeg";
    r.headers = {{"ETag", etag},
                 {"Last-Modified", httpDate(mtime)},
                 {"Cache-Control", kFileCacheControl},
                 {"Accept-Ranges", "bytes"}};
    // Only the video gets a Content-Disposition, with a fixed file name.
    if (kind == ObjectKind::Video)
        r.headers.emplace_back("Content-Disposition", "inline; filename=\"video.mp4\"");
    // Conditional headers are tested before Range, so when notModified accepts them the reply is
    // 304 with the headers built above and no body.
    if (notModified(fieldOf(fields, http::field::if_none_match), fieldOf(fields, http::field::if_modified_since), etag,
                    mtime)) {
        r.status = 304;
        return r;
    }
    ByteRange range;
    // When If-Range no longer matches this ETag or date, Range is not parsed and the range keeps
    // its default.
    if (rangeStillValid(fieldOf(fields, http::field::if_range), etag, mtime))
        range = parseRange(fieldOf(fields, http::field::range), size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        Reply bad = Reply::text(416, "Range not satisfiable\n");
        // The 416 names the full size so the client can ask again within it.
        bad.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return bad;
    }
    // The open file moves into the reply, which sends length bytes from first.
    r.file = std::move(file);
    if (range.kind == ByteRange::Kind::Partial) {
        r.status = 206;
        r.first = range.first;
        // Both ends are inclusive: bytes 0-99 give a length of 100.
        r.length = range.last - range.first + 1;
        r.headers.emplace_back("Content-Range",
                               "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/"
                                   + std::to_string(size));
    } else {
        r.first = 0;
        r.length = size;
    }
    return r;
}

// Deletes when `token` is the video's.
Reply deleteReply(ServiceContext &ctx, const RequestTarget &t, std::string_view token, bool htmlAnswer)
{
    const auto record = ctx.metadata.find(t.id);
    if (!record)
        return notFound();
    // The token's form is checked before it is hashed and compared.
    if (!isValidToken(token) || !sameHash(tokenHash(token), record->tokenHash))
        return Reply::text(403, "This deletion link is not valid.\n");
    // Another instance may have removed it since the look above.
    if (!removeVideo(ctx.metadata, ctx.storage, t.id))
        return notFound();
    // Counted only when this call removed the row.
    ctx.metrics.videoDeleted();
    if (htmlAnswer) {
        Reply r = Reply::page(deletedPage(requestLang(t)));
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
    }
    return Reply::text(200, "Deleted\n");
}

} // namespace

Reply videoFileReply(const BlockingRequest &r) { return downloadReply(r.ctx, r.target, r.head, ObjectKind::Video); }

Reply posterReply(const BlockingRequest &r) { return downloadReply(r.ctx, r.target, r.head, ObjectKind::Poster); }

Reply deleteLinkReply(const BlockingRequest &r) { return deleteReply(r.ctx, r.target, r.target.token, true); }

Reply deleteApiReply(const BlockingRequest &r)
{
    // The API takes the token from a header, not the URL; a missing header passes an empty token
    // on.
    const auto it = r.head.find("X-Delete-Token");
    const std::string token = it == r.head.end() ? std::string() : std::string(it->value());
    return deleteReply(r.ctx, r.target, token, false);
}

// Whether the key would let an upload of "Upload-Length" bytes in, asked
// without sending it. A client whose HTTP stack reads no answer while it
// still sends sees only a broken connection when an upload is refused from
// its head; this question gets it the refusal itself.
Reply uploadQuestionReply(const BlockingRequest &r)
{
    // Under any other access mode the answer is 204 without asking anything.
    if (r.ctx.uploadAccess == UploadAccess::Keys) {
        const auto field = r.head.find("Upload-Length");
        const std::optional<std::uint64_t> length =
            field == r.head.end() ? std::nullopt : announcedUploadLength(field->value());
        // The quota's claim ends with this answer: nothing is sent.
        UploadPipeline::KeyAdmission key = UploadPipeline::admitKey(r.ctx, r.head, length);
        // The refusal admitKey built is returned unchanged.
        if (key.refusal)
            return std::move(*key.refusal);
    }
    // The 204 carries Allow with the methods this target accepts.
    Reply out = Reply::text(204, std::string());
    out.headers.emplace_back("Allow", r.target.allow);
    return out;
}

} // namespace server
