#include "Handlers.h"

#include "ByteRange.h"
#include "ExpirySweep.h"
#include "Pages.h"
#include "TextUtil.h"
#include "VideoId.h"

#include <cstdio>

namespace server {

namespace {

// Stored videos never change under their name; a day of caching spares
// repeated downloads while a deletion still takes effect soon after.
constexpr const char *kFileCacheControl = "public, max-age=86400";

Lang requestLang(const RequestTarget &t)
{
    return langFromCode(queryValue(t.query, "lang").value_or(""));
}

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

std::string etagOf(const std::string &id, ObjectKind kind, std::uint64_t size)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "-%llx", static_cast<unsigned long long>(size));
    return "\"" + id + (kind == ObjectKind::Video ? "v" : "p") + buf + "\"";
}

std::string fieldOf(const http::fields &f, http::field name)
{
    const auto it = f.find(name);
    return it == f.end() ? std::string() : std::string(it->value());
}

} // namespace

Reply pageReply(ServiceContext &ctx, const RequestTarget &t)
{
    switch (t.route) {
    case Route::Faq: {
        const ServiceLimits limits {ctx.config.maxUploadMb, ctx.config.expireDays, ctx.config.maxUploadsPerClient};
        return Reply::page(faqPage(limits, requestLang(t)));
    }
    case Route::Health:
        return Reply::text(200, "ok\n");
    case Route::Metrics: {
        Reply r = Reply::text(200, ctx.metrics.render());
        r.contentType = "text/plain; version=0.0.4; charset=utf-8";
        return r;
    }
    case Route::Stylesheet: {
        Reply r;
        r.contentType = "text/css; charset=utf-8";
        r.body = stylesheet();
        r.headers.emplace_back("Cache-Control", "public, max-age=3600");
        return r;
    }
    case Route::Script: {
        Reply r;
        r.contentType = "text/javascript; charset=utf-8";
        r.body = script();
        r.headers.emplace_back("Cache-Control", "public, max-age=3600");
        return r;
    }
    default:
        break;
    }
    const auto record = ctx.metadata.find(t.id);
    if (!record)
        return notFound();
    const VideoView view = viewOf(ctx, *record);
    switch (t.route) {
    case Route::VideoPage:
        return Reply::page(videoPage(view, requestLang(t)));
    case Route::Embed:
        return Reply::page(embedPage(view), Reply::Kind::FramablePage);
    case Route::DeleteConfirm: {
        if (!sameHash(tokenHash(t.token), record->tokenHash))
            return Reply::text(403, "This deletion link is not valid.\n");
        Reply r = Reply::page(deleteConfirmPage(view, t.token, requestLang(t)));
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
    }
    default:
        return notFound();
    }
}

Reply downloadReply(ServiceContext &ctx, const RequestTarget &t, const http::fields &fields, ObjectKind kind)
{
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
    r.headers = {{"ETag", etag}, {"Last-Modified", httpDate(mtime)}, {"Cache-Control", kFileCacheControl},
                 {"Accept-Ranges", "bytes"}};
    if (kind == ObjectKind::Video)
        r.headers.emplace_back("Content-Disposition", "inline; filename=\"video.mp4\"");
    if (notModified(fieldOf(fields, http::field::if_none_match), fieldOf(fields, http::field::if_modified_since),
                    etag, mtime)) {
        r.status = 304;
        return r;
    }
    ByteRange range;
    if (rangeStillValid(fieldOf(fields, http::field::if_range), etag, mtime))
        range = parseRange(fieldOf(fields, http::field::range), size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        Reply bad = Reply::text(416, "Range not satisfiable\n");
        bad.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return bad;
    }
    r.file = std::move(file);
    if (range.kind == ByteRange::Kind::Partial) {
        r.status = 206;
        r.first = range.first;
        r.length = range.last - range.first + 1;
        r.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-"
                                                    + std::to_string(range.last) + "/" + std::to_string(size));
    } else {
        r.first = 0;
        r.length = size;
    }
    return r;
}

Reply deleteReply(ServiceContext &ctx, const RequestTarget &t, std::string_view token, bool htmlAnswer)
{
    const auto record = ctx.metadata.find(t.id);
    if (!record)
        return notFound();
    if (!isValidToken(token) || !sameHash(tokenHash(token), record->tokenHash))
        return Reply::text(403, "This deletion link is not valid.\n");
    // Another instance may have removed it since the look above.
    if (!removeVideo(ctx.metadata, ctx.storage, t.id))
        return notFound();
    ctx.metrics.videoDeleted();
    if (htmlAnswer) {
        Reply r = Reply::page(deletedPage(requestLang(t)));
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
    }
    return Reply::text(200, "Deleted\n");
}

} // namespace server
