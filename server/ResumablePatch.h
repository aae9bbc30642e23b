#pragma once

#include "AsioIncludes.h"
#include "BodySink.h"
#include "PartialUploads.h"
#include "ResumableLocks.h"
#include "ServiceContext.h"
#include "UploadCompletion.h"

#include <optional>
#include <string>

namespace server {

// One PATCH of a resumable upload: admitted from its head, its body
// appended to the upload's kept bytes as it arrives (what arrived before a
// broken connection is kept too), and, when it brings the last byte, the
// upload's completion, whose answer is recorded so that it can be given
// again.
class ResumablePatch : public BodySink
{
public:
    ResumablePatch(ServiceContext &ctx, std::string id, std::string client);
    ~ResumablePatch() override;
    ResumablePatch(const ResumablePatch &) = delete;
    ResumablePatch &operator=(const ResumablePatch &) = delete;

    // On the pool. The answer when the body is not to be read.
    std::optional<Reply> admit(const http::request_header<> &head, bool chunked,
                               std::optional<std::uint64_t> contentLength);
    bool bodyExpected() const { return m_writer != nullptr; }
    bool expectContinue() const { return m_expectContinue; }

    bool consume(std::string_view bytes) override;
    Reply takeFailure() override { return std::move(*m_failure); }
    // On the pool, once the body ended (`whole`) or broke off: keeps what
    // the store can keep of the bytes that arrived and moves the offset
    // past them. The answer when it could not.
    std::optional<Reply> keep(bool whole);

    // Whether all bytes are in, and then whether its answer is recorded.
    bool complete() const { return m_record.offset == m_record.length; }
    bool finished() const { return m_record.finished(); }
    // The answer that the bytes were taken (not complete()).
    Reply progress() const;
    // The recorded answer (finished()).
    Reply repeatOutcome() const;

    // The completion, as UploadCompletion's: check() on the media threads,
    // store() on the pool, then finish() on the pool with the answer.
    Reply check();
    bool accepted() const { return m_completion && m_completion->accepted(); }
    Reply store() { return m_completion->store(); }
    // Records the answer when it is final (stored, or refused for what the
    // file is) and removes the kept bytes then; answers it.
    Reply finish(Reply r);

private:
    std::optional<Reply> refuseHead(const http::request_header<> &head, bool chunked,
                                    std::optional<std::uint64_t> contentLength) const;
    std::optional<Reply> claimQuota(const http::request_header<> &head, std::uint64_t contentLength);
    std::optional<Reply> openBody(std::uint64_t contentLength);
    Reply answer(Reply r) const;

    ServiceContext &m_ctx;
    const std::string m_id;
    const std::string m_client;
    ResumableLocks::Hold m_hold;
    ResumableRecord m_record;
    ClientGate::Ticket m_ticket;
    SpaceReservation::Claim m_space;
    KeyQuota::Claim m_quota;
    PartialUploads &m_partial;
    std::unique_ptr<PartialUploads::Writer> m_writer;
    bool m_assembled = false;
    std::optional<UploadCompletion> m_completion; // made once the key is known
    bool m_expectContinue = false;
    int m_writeError = 0;
    std::optional<Reply> m_failure;
};

} // namespace server
