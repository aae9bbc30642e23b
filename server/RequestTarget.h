#pragma once

#include <string>
#include <string_view>

namespace server {

enum class Route {
    NotFound,
    Upload, // POST /upload.php
    UploadQuestion, // OPTIONS /upload.php
    VideoPage, // GET /v/ID
    VideoFile, // GET|HEAD /v/ID.mp4
    Poster, // GET|HEAD /v/ID.jpg
    DeleteApi, // DELETE /v/ID
    Embed, // GET /e/ID
    DeleteConfirm, // GET /d/ID/TOKEN
    DeleteDo, // POST /d/ID/TOKEN
    Faq, // GET /faq (and /)
    Health, // GET /healthz
    Metrics, // GET /metrics
    Stylesheet, // GET /static/page.css
    Script, // GET /static/page.js
    ResumableOffer, // OPTIONS /files/
    ResumableCreate, // POST /files/
    ResumableState, // HEAD|DELETE /files/UPLOAD
    ResumablePatch, // PATCH /files/UPLOAD
};

struct RequestTarget {
    Route route = Route::NotFound;
    bool methodAllowed = true;
    std::string allow; // the methods the path takes, for 405
    std::string id; // checked: [A-Za-z0-9_-]{22}, or an upload's [0-9a-f]{32}
    std::string token; // checked: [A-Za-z0-9_-]{43}
    std::string path;
    std::string query;
};

// Splits the request target and decides what answers it. IDs and tokens
// that do not have their exact form make the route NotFound, so nothing
// else ever reaches a path or a query.
RequestTarget resolveTarget(std::string_view method, std::string_view target);

// The path as the request log shows it: a deletion token is never written.
std::string loggablePath(const RequestTarget &t);

} // namespace server
