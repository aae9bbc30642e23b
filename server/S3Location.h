#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Where an S3 bucket is: from "s3://BUCKET?endpoint=URL&region=R", with
// the optional "part-mb=N" for the size of multipart upload parts.
struct S3Location {
    std::string bucket;
    std::string endpoint; // scheme, host and port, no trailing slash
    std::string region = "us-east-1";
    std::uint64_t partBytes = 64ull * 1024 * 1024;
};

// S3 takes parts of 5 MiB to 5 GiB (the last may be smaller); 10000 parts
// of 64 MiB hold 625 GiB, far over any upload we accept.
constexpr std::uint64_t kS3MinPartMb = 5;
constexpr std::uint64_t kS3MaxPartMb = 5 * 1024;

// nullopt with `error` set when the text is not such an address.
std::optional<S3Location> parseS3Location(std::string_view text, std::string &error);

// True for "s3://..." (then --storage names a bucket, not a folder).
bool isS3Address(std::string_view text);

} // namespace server
