#include "UploadPipeline.h"

#include "TextUtil.h"
#include "UploadKeys.h"

#include <ctime>

namespace server {

namespace {

// Picture sizes a client may announce; the stored size comes from the file.
constexpr std::uint64_t kMaxDimension = 16384;

// When every place for an upload is taken, uploads end within seconds to
// minutes; a client told to come back after this long tries again soon
// without hammering.
constexpr int kBusyRetryS = 10;

Reply refusal(ServiceContext &ctx, unsigned status, Refusal why, std::string text)
{
    return UploadCompletion::refusal(ctx, status, why, std::move(text));
}

// The same answer for no key, a wrong one and a revoked one: a client
// learns nothing about which keys exist.
Reply keyRefusal(ServiceContext &ctx, bool presented)
{
    Reply r = refusal(ctx, 401, Refusal::NoValidKey,
                      "This service takes uploads only with a valid upload key "
                      "(\"Authorization: Bearer KEY\"). Ask its operator for one.\n");
    r.headers.emplace_back("WWW-Authenticate",
                           presented ? "Bearer realm=\"vidlark\", error=\"invalid_token\""
                                     : "Bearer realm=\"vidlark\"");
    r.close = true;
    return r;
}

} // namespace

bool UploadPipeline::validDimension(const std::optional<std::string> &v)
{
    if (!v)
        return false;
    const auto n = parseUnsigned(*v);
    return n && *n >= 1 && *n <= kMaxDimension;
}

Reply UploadPipeline::badDimensions(ServiceContext &ctx)
{
    return refusal(ctx, 400, Refusal::BadQuery, "width and height must be whole numbers from 1 to 16384.\n");
}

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
                            "Upload quota of this key is used up for today ("
                                + std::to_string(ctx.config.keyQuotaMbPerDay) + " MiB in 24 hours).\n");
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
    a.expectContinue = expectsContinue(head);
    return a;
}

bool UploadPipeline::expectsContinue(const http::request_header<> &head)
{
    const auto expect = head.find(http::field::expect);
    return expect != head.end() && equalsIgnoreCase(trim(expect->value()), "100-continue");
}

Reply UploadPipeline::tooLarge(ServiceContext &ctx)
{
    return refusal(ctx, 413, Refusal::TooLarge,
                   "The upload is larger than " + std::to_string(ctx.config.maxUploadMb) + " MiB.\n");
}

// What the head alone refuses: an encoded body, no length, too large a
// length, a picture size out of bounds.
std::optional<Reply> UploadPipeline::refuseHead(ServiceContext &ctx, const http::request_header<> &head,
                                                const RequestTarget &t, bool chunked,
                                                std::optional<std::uint64_t> contentLength)
{
    if (head.find(http::field::content_encoding) != head.end())
        return refusal(ctx, 415, Refusal::ContentEncoding, "Content-Encoding is not accepted on uploads.\n");
    if (chunked || !contentLength)
        return refusal(ctx, 411, Refusal::LengthRequired, "The upload needs a Content-Length.\n");
    if (*contentLength > ctx.config.maxUploadBytes())
        return tooLarge(ctx);
    if (!validDimension(queryValue(t.query, "width")) || !validDimension(queryValue(t.query, "height")))
        return badDimensions(ctx);
    return std::nullopt;
}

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
        Reply r = refusal(ctx, 503, Refusal::TooManyUploads,
                          "The service is receiving as many uploads as it can. "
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
    , m_parser(boundary, "attachment")
    , m_file(ctx.storage.temporaryFolder(), ".mp4")
    , m_completion(ctx, std::move(keyName))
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
        m_failure = UploadCompletion::writeFailure(m_ctx, m_writeError, m_file.path());
    else
        m_failure = refuse(400, Refusal::BadForm, std::string("Bad upload: ") + toString(m_parser.error()) + ".\n");
    return false;
}

Reply UploadPipeline::refuse(unsigned status, Refusal why, std::string text)
{
    return refusal(m_ctx, status, why, std::move(text));
}

Reply UploadPipeline::busy(ServiceContext &ctx)
{
    Reply r =
        refusal(ctx, 503, Refusal::MediaBusy, "The service is busy checking other videos. Please try again shortly.\n");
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
    return m_completion.check(m_file.path(), m_file.size(), [this] { m_file.discard(); });
}

} // namespace server
