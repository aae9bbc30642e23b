#pragma once

#include <curl/curl.h>

#include <string>

namespace server {

// Sets a handle's options and keeps the first that libcurl refused (an
// option this build lacks, a value out of range, no memory), so a request
// that could not be set up as meant is never sent and says which option
// failed and why.
class CurlOptions
{
public:
    explicit CurlOptions(CURL *handle)
        : m_handle(handle)
    {
    }

    template <class T>
    void set(CURLoption option, T value)
    {
        if (m_code != CURLE_OK)
            return;
        m_code = curl_easy_setopt(m_handle, option, value);
        if (m_code != CURLE_OK) {
            const curl_easyoption *known = curl_easy_option_by_id(option);
            m_failure = std::string("cannot set the transfer option ") + (known ? known->name : "(unknown)") + ": "
                + curl_easy_strerror(m_code);
        }
    }

    CURL *handle() const { return m_handle; }
    CURLcode code() const { return m_code; }
    const std::string &failure() const { return m_failure; }

private:
    CURL *m_handle;
    CURLcode m_code = CURLE_OK;
    std::string m_failure;
};

} // namespace server
