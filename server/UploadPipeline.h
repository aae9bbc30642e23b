#pragma once

#include "AsioIncludes.h"
#include "MediaOutcome.h"
#include "MultipartParser.h"
#include "Reply.h"
#include "RequestTarget.h"
#include "ServiceContext.h"
#include "UploadFile.h"

#include <optional>
#include <string>

namespace server {

// One upload from its request head to the stored video: the checks made
// before any of the body is read, the streaming of the file part to a
// temporary file, then the media check (which rewrites the file and makes
// the poster) and storage.
class UploadPipeline
{
public:
    struct Admission {
        std::optional<Reply> refusal;  // answer this and read no body
        ClientGate::Ticket ticket;
        SpaceReservation::Claim space;
        std::string boundary;
        bool expectContinue = false;
    };

    // Who uploads: the key's name (empty for an open upload) and the part
    // of its quota this upload holds while it runs.
    struct KeyAdmission {
        std::optional<Reply> refusal;  // answer this and read no body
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

    // Creates the temporary file; throws when it cannot.
    UploadPipeline(ServiceContext &ctx, const std::string &boundary, std::string keyName);

    // Feeds body bytes; false once the upload has failed (see failure()).
    bool consume(std::string_view bytes);
    // The answer for a failed upload (after consume() returned false).
    Reply takeFailure() { return std::move(*m_failure); }

    // The answer when every place for a media check is taken: 503, with
    // the time a check may take as the time to come back.
    static Reply busy(ServiceContext &ctx);

    // The body has ended: the media worker checks the upload and rewrites
    // it, and converts MP3 sound to AAC. Blocking for up to the worker's
    // time limits: run it on the media threads. Answers a refusal, or
    // nothing when accepted() and store() is next.
    Reply check();
    bool accepted() const { return m_outcome.kind == MediaOutcome::Kind::Accepted; }
    // Hands the rewritten video and its poster to the store and lists it.
    // Blocking (disk, database, object store): run it on the pool.
    Reply store();

private:
    static std::optional<Reply> refuseHead(ServiceContext &ctx, const http::request_header<> &head,
                                           const RequestTarget &t, bool chunked,
                                           std::optional<std::uint64_t> contentLength);
    static std::optional<Reply> takePlaces(ServiceContext &ctx, Admission &a, const std::string &client,
                                           std::uint64_t contentLength);
    Reply refuse(unsigned status, Refusal why, std::string text);
    Reply refuseForWriteError(int err);
    Reply refuseMedia();
    VideoRecord newRecord(const std::string &token) const;
    std::optional<Reply> storeAndList(VideoRecord &rec);
    bool storePoster(const std::string &id);
    void convertSound();

    ServiceContext &m_ctx;
    const std::string m_keyName;
    MultipartParser m_parser;
    UploadFile m_file;
    std::optional<UploadFile> m_video;
    std::optional<UploadFile> m_poster;
    MediaOutcome m_outcome;
    int m_writeError = 0;
    std::optional<Reply> m_failure;
};

} // namespace server
