/*
 * Answers the resumable-upload requests that carry no body: the OPTIONS offer, creation by POST,
 * and HEAD or DELETE on one upload. Creation runs the same admission steps as a single-request
 * upload, then begins kept-bytes storage and a metadata record keyed by the id's hash, and hands
 * the plain id back only in Location. Requests about an existing upload pass through
 * openResumable, which PATCH handling also uses. Every answer goes out through withTus.
 */
#include "ResumableHandlers.h"

#include "ExpirySweep.h"
#include "ResumableId.h"
#include "TextUtil.h"
#include "UploadMetadata.h"
#include "UploadPipeline.h"

#include <ctime>

namespace server {

namespace {

constexpr const char *kTusVersion = "1.0.0";

// Seconds since the epoch; expiry times are compared against it.
std::int64_t now() { return std::int64_t(std::time(nullptr)); }

// Nothing when the header is absent; otherwise whatever parseUnsigned makes of the trimmed value.
// createResumable answers 400 when the result is nothing.
std::optional<std::uint64_t> numberField(const http::request_header<> &head, std::string_view name)
{
    const auto f = head.find(name);
    return f == head.end() ? std::nullopt : parseUnsigned(trim(f->value()));
}

// Only the exact value 1.0.0, with surrounding whitespace trimmed, passes. A missing or different
// version gets 412 with Tus-Version naming the one supported.
std::optional<Reply> refuseTusVersion(const http::request_header<> &head)
{
    const auto f = head.find("Tus-Resumable");
    if (f != head.end() && trim(f->value()) == kTusVersion)
        return std::nullopt;
    Reply r = Reply::text(412,
                          "This service speaks version 1.0.0 of the resumable upload protocol "
                          "(\"Tus-Resumable: 1.0.0\").\n");
    r.headers.emplace_back("Tus-Version", kTusVersion);
    return r;
}

Reply notFound() { return Reply::text(404, "No such upload (it may have expired).\n"); }

// Upload-Metadata may name the picture size as /upload.php's query does;
// when it does, the same bounds apply.
std::optional<Reply> refuseMetadata(ServiceContext &ctx, const http::request_header<> &head)
{
    const auto f = head.find("Upload-Metadata");
    // An absent header counts as an empty field list, so both dimensions are checked as unset;
    // only a header that fails to parse gets 400.
    const auto fields =
        f == head.end() ? std::optional(std::map<std::string, std::string>()) : parseUploadMetadata(f->value());
    if (!fields)
        return Reply::text(400, "Upload-Metadata must be a list of \"name base64value\" pairs.\n");
    auto value = [&](const char *name) {
        const auto it = fields->find(name);
        return it == fields->end() ? std::nullopt : std::optional(it->second);
    };
    if (!UploadPipeline::validDimension(value("width")) || !UploadPipeline::validDimension(value("height")))
        return UploadPipeline::badDimensions(ctx);
    return std::nullopt;
}

Reply startResumable(ServiceContext &ctx, std::uint64_t length, const std::string &keyName)
{
    const std::string id = newResumableId();
    ResumableRecord rec;
    rec.idHash = resumableIdHash(id);
    rec.keyName = keyName;
    rec.length = length;
    rec.createdUnix = now();
    rec.expiresUnix = rec.createdUnix + kResumableLifetimeS;
    PartialUploads &partial = partialUploadsOf(ctx);
    // The store's space is begun before the record is added. If adding fails, the space is removed
    // and the exception rethrown, so no kept bytes remain without a record.
    rec.storeState = partial.begin(rec.idHash);
    try {
        ctx.metadata.addResumable(rec);
    } catch (...) {
        partial.remove(rec.idHash, rec.storeState);
        throw;
    }
    Reply r = Reply::text(201, std::string());
    // Location carries the plain id, the only time the client receives it; the record holds just
    // its hash.
    r.headers.emplace_back("Location", "/files/" + id);
    r.headers.emplace_back("Upload-Expires", httpDate(rec.expiresUnix));
    return r;
}

// The same admission as /upload.php's, in its order: the key, then the
// size, the announced picture size, the places and the room on disk.
Reply createResumable(const BlockingRequest &r)
{
    if (std::optional<Reply> refused = refuseTusVersion(r.head))
        return std::move(*refused);
    const std::optional<std::uint64_t> length = numberField(r.head, "Upload-Length");
    if (!length)
        return Reply::text(400, "Upload-Length must give the upload's size in bytes.\n");
    UploadPipeline::KeyAdmission key = UploadPipeline::admitKey(r.ctx, r.head, length);
    if (key.refusal)
        return std::move(*key.refusal);
    if (*length > r.ctx.config.maxUploadBytes())
        return UploadPipeline::tooLarge(r.ctx);
    if (std::optional<Reply> refused = refuseMetadata(r.ctx, r.head))
        return std::move(*refused);
    // Taken to see that they are there now; each PATCH takes its own.
    UploadPipeline::Admission places;
    if (std::optional<Reply> refused = UploadPipeline::takePlaces(r.ctx, places, r.client, *length))
        return std::move(*refused);
    return startResumable(r.ctx, *length, key.keyName);
}

Reply stateOf(const ResumableRecord &rec)
{
    Reply r = Reply::text(200, std::string());
    r.headers.emplace_back("Upload-Offset", std::to_string(rec.offset));
    r.headers.emplace_back("Upload-Length", std::to_string(rec.length));
    r.headers.emplace_back("Upload-Expires", httpDate(rec.expiresUnix));
    return r;
}

// Answers 409 while another request holds this upload, and the hold is released when the function
// returns. A removal that finds nothing answers 404; a success answers 204 with no body.
Reply terminate(ServiceContext &ctx, const ResumableRecord &rec)
{
    const ResumableLocks::Hold hold = ctx.resumableLocks.tryHold(rec.idHash);
    if (!hold)
        return resumableBusy();
    if (!removeResumableUpload(ctx.metadata, ctx.storage, rec))
        return notFound();
    return Reply::text(204, std::string());
}

} // namespace

Reply withTus(Reply r)
{
    r.headers.emplace_back("Tus-Resumable", kTusVersion);
    return r;
}

Reply resumableBusy()
{
    return Reply::text(409, "Another request is working on this upload; ask where it stands (HEAD) and go on.\n");
}

PartialUploads &partialUploadsOf(ServiceContext &ctx)
{
    PartialUploads *partial = ctx.storage.partialUploads();
    // The routes answer 404 before any handler runs without them.
    if (!partial)
        throw std::logic_error("this store keeps no resumable uploads");
    return *partial;
}

ResumableAccess openResumable(ServiceContext &ctx, const http::request_header<> &head, std::string_view id)
{
    ResumableAccess a;
    a.refusal = refuseTusVersion(head);
    if (a.refusal)
        return a;
    // No length is passed here, so the key is checked for access only. The quota is claimed later,
    // by the PATCH that completes the upload.
    UploadPipeline::KeyAdmission key = UploadPipeline::admitKey(ctx, head, std::nullopt);
    if (key.refusal) {
        a.refusal = std::move(key.refusal);
        return a;
    }
    std::optional<ResumableRecord> rec = ctx.metadata.findResumable(resumableIdHash(id));
    // An upload past its expiry answers as unknown; an expiresUnix equal to now already counts as
    // expired.
    if (!rec || rec->expiresUnix <= now()) {
        a.refusal = notFound();
        return a;
    }
    // In Keys mode the requesting key must be the one that created the upload; in other modes no
    // owner check is made.
    if (ctx.uploadAccess == UploadAccess::Keys && rec->keyName != key.keyName) {
        a.refusal = Reply::text(403, "This upload was started with another upload key.\n");
        return a;
    }
    a.record = std::move(*rec);
    return a;
}

Reply resumableOfferReply(const StaticRequest &r)
{
    Reply out = Reply::text(204, std::string());
    out.headers.emplace_back("Tus-Version", kTusVersion);
    out.headers.emplace_back("Tus-Extension", "creation,termination,expiration");
    // Tus-Max-Size is the same limit createResumable applies to Upload-Length.
    out.headers.emplace_back("Tus-Max-Size", std::to_string(r.config.maxUploadBytes()));
    return withTus(std::move(out));
}

Reply resumableCreateReply(const BlockingRequest &r) { return withTus(createResumable(r)); }

Reply resumableStateReply(const BlockingRequest &r)
{
    ResumableAccess a = openResumable(r.ctx, r.head, r.target.id);
    if (a.refusal)
        return withTus(std::move(*a.refusal));
    // DELETE passes the same version, key, expiry and owner checks as HEAD before terminating; any
    // other method here answers with the upload's state.
    if (r.head.method() == http::verb::delete_)
        return withTus(terminate(r.ctx, a.record));
    return withTus(stateOf(a.record));
}

} // namespace server
