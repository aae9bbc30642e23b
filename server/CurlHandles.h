#pragma once

#include <curl/curl.h>

#include <memory>

namespace server {

// One deleter per libcurl handle, so every handle is released on every way out.
struct CurlEasyDeleter {
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct CurlListDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Appends to a header list, keeping ownership in `list`; throws when out of memory.
void appendHeader(CurlList &list, const char *line);

} // namespace server
