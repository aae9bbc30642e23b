#pragma once

#include "AsioIncludes.h"
#include "BodySink.h"
#include "MultipartParser.h"
#include "Reply.h"
#include "RequestTarget.h"
#include "ServiceContext.h"
#include "UploadCompletion.h"
#include "UploadFile.h"

#include <optional>
#include <string>

namespace server {

// One upload from its request head to the stored video: the checks made
// before any of the body is read, the streaming of the file part to a
// temporary file, then its completion (media check and storage).
class UploadPipeline : public BodySink
{
public:
    struct Admission {
        std::optional<Reply> refusal; // answer this and read no body
        ClientGate::Ticket ticket;
        SpaceReservation::Claim space;
        std::string boundary;
        bool expectContinue = false;
    };

    // Who uploads: the key's name (empty for an open upload) and the part
    // of its quota this upload holds while it runs.
    struct KeyAdmission {
        std::optional<Reply> refusal; // answer this and read no body
        std::string keyName;
        KeyQuota::Claim quota;
    };

    // When uploads need a key: the head's "Authorization: Bearer KEY" must
    // name a valid key (401 otherwise), and the upload must fit in what
    // the key may still store today (429). Blocking (database): run it on
    // the pool.
    static KeyAdmission admitKey(ServiceContext &ctx, const http::request_header<> &head,
                                 std::optional<std::uint64_t> contentLength);

    // Decides from the head alone. `client` is the peer's address.
    static Admission admit(ServiceContext &ctx, const http::request_header<> &head, const RequestTarget &t,
                           const std::string &client, bool chunked, std::optional<std::uint64_t> contentLength);
    // A place among the uploads (the service's and the client's) and room
    // on disk for an upload of `contentLength` bytes, held in `a`.
    static std::optional<Reply> takePlaces(ServiceContext &ctx, Admission &a, const std::string &client,
                                           std::uint64_t contentLength);
    // Whether a picture size a client announces is within bounds, and the
    // refusal when it is not.
    static bool validDimension(const std::optional<std::string> &v);
    static Reply badDimensions(ServiceContext &ctx);
    // The refusal of an upload larger than the service takes.
    static Reply tooLarge(ServiceContext &ctx);
    static bool expectsContinue(const http::request_header<> &head);

    // Creates the temporary file; throws when it cannot.
    UploadPipeline(ServiceContext &ctx, const std::string &boundary, std::string keyName);

    // Feeds body bytes; false once the upload has failed (see failure()).
    bool consume(std::string_view bytes) override;
    // The answer for a failed upload (after consume() returned false).
    Reply takeFailure() override { return std::move(*m_failure); }

    // The answer when every place for a media check is taken: 503, with
    // the time a check may take as the time to come back.
    static Reply busy(ServiceContext &ctx);

    // The body has ended: the upload is checked (see UploadCompletion).
    // On the media threads; nothing when accepted() and store() is next.
    Reply check();
    bool accepted() const { return m_completion.accepted(); }
    // On the pool.
    Reply store() { return m_completion.store(); }

private:
    static std::optional<Reply> refuseHead(ServiceContext &ctx, const http::request_header<> &head,
                                           const RequestTarget &t, bool chunked,
                                           std::optional<std::uint64_t> contentLength);
    Reply refuse(unsigned status, Refusal why, std::string text);

    ServiceContext &m_ctx;
    MultipartParser m_parser;
    UploadFile m_file;
    UploadCompletion m_completion;
    int m_writeError = 0;
    std::optional<Reply> m_failure;
};

} // namespace server
