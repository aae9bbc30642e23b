#include "ResumablePatch.h"

#include "ResumableHandlers.h"
#include "ResumableId.h"
#include "TextUtil.h"
#include "UploadPipeline.h"

#include <cstdio>

namespace server {

namespace {

constexpr const char *kChunkType = "application/offset+octet-stream";

std::optional<std::uint64_t> numberField(const http::request_header<> &head, std::string_view name)
{
    const auto f = head.find(name);
    return f == head.end() ? std::nullopt : parseUnsigned(trim(f->value()));
}

// A final answer is the same whenever it is asked for again: the stored
// video, or a refusal of the file itself. Busy, out of room or a store out
// of reach may pass: the completion runs again when asked.
bool finalAnswer(unsigned status) { return status == 200 || (status >= 400 && status < 500); }

} // namespace

ResumablePatch::ResumablePatch(ServiceContext &ctx, std::string id, std::string client)
    : m_ctx(ctx)
    , m_id(std::move(id))
    , m_client(std::move(client))
    , m_partial(partialUploadsOf(ctx))
{
}

ResumablePatch::~ResumablePatch()
{
    if (!m_assembled)
        return;
    try {
        m_partial.release(m_record.idHash);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "upload: %s\n", e.what());
    }
}

std::optional<Reply> ResumablePatch::admit(const http::request_header<> &head, bool chunked,
                                           std::optional<std::uint64_t> contentLength)
{
    ResumableAccess a = openResumable(m_ctx, head, m_id);
    if (a.refusal)
        return answer(std::move(*a.refusal));
    m_record = std::move(a.record);
    m_completion.emplace(m_ctx, m_record.keyName);
    m_hold = m_ctx.resumableLocks.tryHold(m_record.idHash);
    if (!m_hold)
        return answer(resumableBusy());
    if (std::optional<Reply> refused = refuseHead(head, chunked, contentLength))
        return answer(std::move(*refused));
    if (std::optional<Reply> refused = claimQuota(head, contentLength.value_or(0)))
        return answer(std::move(*refused));
    m_expectContinue = UploadPipeline::expectsContinue(head);
    if (contentLength.value_or(0) == 0)
        return std::nullopt;
    if (std::optional<Reply> refused = openBody(*contentLength))
        return answer(std::move(*refused));
    return std::nullopt;
}

// What the head alone refuses. A head without Content-Length has no body
// (the empty piece that asks for the answer again).
std::optional<Reply> ResumablePatch::refuseHead(const http::request_header<> &head, bool chunked,
                                                std::optional<std::uint64_t> contentLength) const
{
    const auto type = head.find(http::field::content_type);
    if (type == head.end() || !equalsIgnoreCase(trim(type->value()), kChunkType))
        return Reply::text(415, std::string("The bytes of an upload come as ") + kChunkType + ".\n");
    const std::optional<std::uint64_t> offset = numberField(head, "Upload-Offset");
    if (!offset)
        return Reply::text(400, "Upload-Offset must say where these bytes go.\n");
    if (chunked)
        return UploadCompletion::refusal(m_ctx, 411, Refusal::LengthRequired, "The upload needs a Content-Length.\n");
    if (*offset != m_record.offset) {
        Reply r = Reply::text(409,
                              "The upload has " + std::to_string(m_record.offset)
                                  + " bytes; ask where it stands (HEAD) and go on from there.\n");
        return r;
    }
    const std::uint64_t length = contentLength.value_or(0);
    if (length > m_record.length - m_record.offset)
        return Reply::text(400, "These bytes go beyond the upload's length.\n");
    if (length > 0 && length < m_record.length - m_record.offset && length < m_partial.minPieceBytes())
        return Reply::text(400,
                           "Every piece but the last must have at least " + std::to_string(m_partial.minPieceBytes())
                               + " bytes.\n");
    return std::nullopt;
}

// The piece that completes the upload is held to the key's quota as a
// whole /upload.php POST of the upload would be, now that it would be
// stored: creating uploads within the quota does not let more through.
std::optional<Reply> ResumablePatch::claimQuota(const http::request_header<> &head, std::uint64_t contentLength)
{
    if (m_record.finished() || m_record.offset + contentLength != m_record.length)
        return std::nullopt;
    UploadPipeline::KeyAdmission key = UploadPipeline::admitKey(m_ctx, head, m_record.length);
    if (key.refusal)
        return std::move(key.refusal);
    m_quota = std::move(key.quota);
    return std::nullopt;
}

// A place among the uploads for as long as the bytes come, and room for them.
std::optional<Reply> ResumablePatch::openBody(std::uint64_t contentLength)
{
    UploadPipeline::Admission places;
    if (std::optional<Reply> refused = UploadPipeline::takePlaces(m_ctx, places, m_client, contentLength))
        return refused;
    m_ticket = std::move(places.ticket);
    m_space = std::move(places.space);
    m_writer = m_partial.append(m_record.idHash, m_record.storeState, m_record.offset);
    return std::nullopt;
}

bool ResumablePatch::consume(std::string_view bytes)
{
    if (m_failure)
        return false;
    m_writeError = m_writer->write(bytes);
    if (m_writeError == 0)
        return true;
    m_failure = answer(UploadCompletion::writeFailure(m_ctx, m_writeError, m_writer->path()));
    return false;
}

std::optional<Reply> ResumablePatch::keep(bool whole)
{
    std::string state = m_record.storeState;
    if (const int err = m_writer->keep(whole, state))
        return answer(UploadCompletion::writeFailure(m_ctx, err, m_writer->path()));
    if (m_writer->kept() == 0)
        return std::nullopt;
    const std::uint64_t to = m_record.offset + m_writer->kept();
    if (!m_ctx.metadata.advanceResumable(m_record.idHash, m_record.offset, to, state))
        return answer(resumableBusy());
    m_record.offset = to;
    m_record.storeState = std::move(state);
    return std::nullopt;
}

Reply ResumablePatch::answer(Reply r) const
{
    if (r.status < 300 || r.status == 409)
        r.headers.emplace_back("Upload-Offset", std::to_string(m_record.offset));
    return withTus(std::move(r));
}

Reply ResumablePatch::progress() const { return answer(Reply::text(204, std::string())); }

Reply ResumablePatch::repeatOutcome() const
{
    if (m_record.outcomeStatus != 200)
        return answer(Reply::text(unsigned(m_record.outcomeStatus), m_record.outcomeText));
    const std::optional<std::string> token = openSecret(m_record.outcomeSecret, m_id);
    if (!token)
        throw std::runtime_error("the recorded answer of a resumable upload cannot be read");
    return answer(UploadCompletion::linkReply(m_ctx, m_record.outcomeText, *token));
}

Reply ResumablePatch::check()
{
    // The rewrite needs the upload's size beside the kept bytes (and their
    // local copy, where the store makes one).
    const std::uint64_t room = m_record.length + m_partial.assemblyBytes(m_record.length);
    m_space = m_ctx.space.claim(room, m_ctx.storage.freeBytes(), m_ctx.config.minFreeMb * 1024 * 1024);
    if (!m_space)
        return UploadCompletion::refusal(m_ctx, 507, Refusal::NoSpace, "The service has no room for this upload.\n");
    // The kept bytes stay until the answer is final: another try may need them.
    const std::filesystem::path whole = m_partial.assemble(m_record.idHash, m_record.storeState, m_record.length);
    m_assembled = true;
    return m_completion->check(whole, m_record.length, nullptr);
}

Reply ResumablePatch::finish(Reply r)
{
    if (finalAnswer(r.status)) {
        const bool stored = r.status == 200;
        m_ctx.metadata.finishResumable(m_record.idHash, int(r.status), stored ? m_completion->storedId() : r.body,
                                       stored ? sealSecret(m_completion->deleteToken(), m_id) : std::string());
        m_partial.remove(m_record.idHash, m_record.storeState);
    }
    return answer(std::move(r));
}

} // namespace server
