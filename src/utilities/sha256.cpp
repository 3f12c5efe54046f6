/*
 * Computes SHA-256 through an OpenSSL context that each object owns from construction to
 * destruction. The constructor starts a digest, update() feeds it, finish() turns it into text,
 * and reset() reuses the same context for the next one. Failures of OpenSSL calls surface as
 * exceptions.
 */
#include "utilities/sha256.hpp"

#include <new>
#include <stdexcept>

#include <openssl/evp.h>

namespace tsvo {

namespace {

// Fetched once: an implicit fetch on every start costs a lookup per file,
// which shows when thousands of small files are hashed.
const EVP_MD* sha256_algorithm()
{
    static const EVP_MD* const algorithm = [] {
        // The fetched algorithm is kept for the life of the process and is not freed. If the fetch
        // fails, the built-in EVP_sha256() takes its place.
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched != nullptr ? fetched : EVP_sha256();
    }();
    return algorithm;
}

} // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (context_ == nullptr) {
        throw std::bad_alloc();
    }
    reset();
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(context_);
}

void Sha256::reset()
{
    if (EVP_DigestInit_ex(context_, sha256_algorithm(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

void Sha256::update(const void* data, std::size_t size)
{
    if (EVP_DigestUpdate(context_, data, size) != 1) {
        throw std::runtime_error("SHA-256 update failed");
    }
}

std::string Sha256::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest, &length) != 1) {
        throw std::runtime_error("SHA-256 final failed");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(length) * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xAF becomes "af", so 32 bytes give 64 digits.
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    return text;
}

bool is_sha256_hex(std::string_view text)
{
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        // Explicit ranges keep the test independent of the locale.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace tsvo
