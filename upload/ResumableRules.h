#pragma once

#include "UploadRules.h"

#include <QByteArray>
#include <QUrl>
#include <QtGlobal>

#include <optional>

// The pure rules of the resumable upload protocol as the desktop program
// speaks it: whether a service offers it, what its headers say, where the
// pieces of the file go and how long to wait before trying again.
namespace ResumableRules {

// The protocol version this program speaks, sent as Tus-Resumable.
inline constexpr char kProtocolVersion[] = "1.0.0";

// Each PATCH carries this much of the file (bytes). Parts of an object
// store's multipart upload must be at least 5 MiB; 8 MiB keeps a margin and
// bounds what a broken connection costs to send again.
inline constexpr qint64 kChunkBytes = 8LL * 1024 * 1024;

// True when the answer to OPTIONS on the files address offers resumable
// uploads: a 2xx status, `versions` (Tus-Version) listing the version this
// program speaks and `extensions` (Tus-Extension) listing creation.
bool isOffered(int httpStatus, const QByteArray& versions, const QByteArray& extensions);

// An Upload-Offset or Upload-Length value: decimal digits only, no sign, no
// blanks, within qint64. No value for anything else.
std::optional<qint64> parseOffset(const QByteArray& value);

// Where resumable uploads are created: "files/" beside the single-upload
// address, without its query (http://host/upload.php?w=1 gives
// http://host/files/).
QUrl filesUrl(const QUrl& uploadUrl);

// The upload's own address from the Location of the creation answer,
// resolved against `filesUrl`. Empty when it is missing, invalid or on
// another scheme, host or port: the upload key must not be sent anywhere
// but to the service it was meant for.
QUrl uploadResourceUrl(const QUrl& filesUrl, const QByteArray& location);

// The Upload-Metadata value: the file name and type from `form`, and the
// width and height from the single-upload address's query when present,
// each value in base64.
QByteArray uploadMetadata(const UploadForm& form, const QUrl& uploadUrl);

// The piece of a `total`-byte file that goes next when the service holds
// `offset` bytes: at most `chunkBytes` long, zero long when the service
// holds them all (the PATCH that asks for the stored outcome).
struct Chunk {
    qint64 offset = 0;
    qint64 length = 0;
};
Chunk nextChunk(qint64 offset, qint64 total, qint64 chunkBytes = kChunkBytes);

// How long to wait before the next try after `failedTries` failures in a
// row (ms); no value once the tries are used up.
std::optional<int> retryDelayMs(int failedTries);

// Whether an answer to a PATCH, HEAD or the creation is worth another try
// after asking the service where it stands: no answer at all (status 0), a
// server error (5xx) or an offset that no longer matches (409).
bool isRetryable(int httpStatus);

} // namespace ResumableRules
