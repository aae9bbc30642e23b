#pragma once

#include "AsioIncludes.h"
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
// temporary file, then the media check, poster and storage.
class UploadPipeline
{
public:
    struct Admission {
        std::optional<Reply> refusal;  // answer this and read no body
        UploadGate::Ticket ticket;
        std::string boundary;
        bool expectContinue = false;
    };

    // Decides from the head alone. `client` is the peer's address.
    static Admission admit(ServiceContext &ctx, const http::request_header<> &head, const RequestTarget &t,
                           const std::string &client, bool chunked, std::optional<std::uint64_t> contentLength);

    // Creates the temporary file; throws when it cannot.
    UploadPipeline(ServiceContext &ctx, const std::string &boundary);

    // Feeds body bytes; false once the upload has failed (see failure()).
    bool consume(std::string_view bytes);
    // The answer for a failed upload (after consume() returned false).
    Reply takeFailure() { return std::move(*m_failure); }

    // The body has ended: checks, stores and answers. Blocking (fsync,
    // media probing, poster): run it away from the network threads.
    Reply complete();

private:
    Reply refuse(unsigned status, Refusal why, std::string text);
    Reply refuseForWriteError(int err);
    bool storePoster(const std::string &id, const std::string &jpeg);

    ServiceContext &m_ctx;
    MultipartParser m_parser;
    UploadFile m_file;
    int m_writeError = 0;
    std::optional<Reply> m_failure;
};

} // namespace server
