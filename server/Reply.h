#pragma once

#include "VideoStorage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace server {

// An answer before it is written: a short body, or a stored file (a range
// of it) that is streamed without being read into memory.
struct Reply {
    enum class Kind { Plain, Page, FramablePage };

    unsigned status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    Kind kind = Kind::Plain;
    bool close = false; // close the connection after this answer

    std::unique_ptr<StoredObject> file;
    std::uint64_t first = 0;
    std::uint64_t length = 0;

    static Reply text(unsigned status, std::string body)
    {
        Reply r;
        r.status = status;
        r.body = std::move(body);
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
    }
    static Reply page(std::string html, Kind kind = Kind::Page)
    {
        Reply r;
        r.contentType = "text/html; charset=utf-8";
        r.body = std::move(html);
        r.kind = kind;
        return r;
    }
};

} // namespace server
