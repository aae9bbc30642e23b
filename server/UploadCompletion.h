#pragma once

#include "MediaOutcome.h"
#include "Reply.h"
#include "ServerMetrics.h"
#include "ServiceContext.h"
#include "UploadFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace server {

// What happens to an upload once all of its bytes are in one local file,
// whichever way they came (one form POST, or resumable pieces): the media
// worker checks and rewrites it (MP3 sound becomes AAC), then the video and
// its poster are stored and listed.
class UploadCompletion
{
public:
    UploadCompletion(ServiceContext &ctx, std::string keyName);

    // Checks `upload` (`uploadBytes` long). `dropUpload`, when given, frees
    // the upload's room once only the rewrite is needed. Blocking for up to
    // the worker's time limits: run it on the media threads. Answers a
    // refusal, or nothing when accepted() and store() is next.
    Reply check(const std::filesystem::path &upload, std::uint64_t uploadBytes, std::function<void()> dropUpload);
    bool accepted() const { return m_outcome.kind == MediaOutcome::Kind::Accepted; }
    // Hands the rewritten video and its poster to the store and lists it.
    // Blocking (disk, database, object store): run it on the pool.
    Reply store();
    // After a store() that answered 200: the video and its deletion token.
    const std::string &storedId() const { return m_storedId; }
    const std::string &deleteToken() const { return m_deleteToken; }

    // The answer that names a stored video: its link, and the address that
    // deletes it.
    static Reply linkReply(const ServiceContext &ctx, const std::string &id, const std::string &token);
    // A refusal, counted under `why`.
    static Reply refusal(ServiceContext &ctx, unsigned status, Refusal why, std::string text);
    // The answer when writing `file` failed with `err`: 507 for a full
    // disk, else 500 (and the reason goes to the operator's log).
    static Reply writeFailure(ServiceContext &ctx, int err, const std::filesystem::path &file);

private:
    Reply refuseMedia(std::uint64_t uploadBytes);
    VideoRecord newRecord(const std::string &token) const;
    std::optional<Reply> storeAndList(VideoRecord &rec);
    bool storePoster(const std::string &id);
    void convertSound(const std::function<void()> &dropUpload);

    ServiceContext &m_ctx;
    const std::string m_keyName;
    std::optional<UploadFile> m_video;
    std::optional<UploadFile> m_poster;
    MediaOutcome m_outcome;
    std::string m_storedId;
    std::string m_deleteToken;
};

} // namespace server
