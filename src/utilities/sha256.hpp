#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace tsvo {

// A SHA-256 digest computed piece by piece (OpenSSL's EVP interface, which
// uses the processor's SHA instructions where it has them).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Starts a new digest; the constructor already did.
    void reset();
    void update(const void* data, std::size_t size);
    // The digest of everything given since the last reset, as 64 lower-case
    // hexadecimal digits. Call reset() before digesting anything else.
    std::string finish();

private:
    evp_md_ctx_st* context_;
};

// True for 64 hexadecimal digits, in either case.
bool is_sha256_hex(std::string_view text);

} // namespace tsvo
