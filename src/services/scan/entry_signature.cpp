#include "services/scan/entry_signature.hpp"

#include <charconv>
#include <new>
#include <stdexcept>

#include <openssl/evp.h>

namespace tsvo::scan {

EntrySignature::EntrySignature() : context_(EVP_MD_CTX_new())
{
    if (context_ == nullptr) {
        throw std::bad_alloc();
    }
    reset();
}

EntrySignature::~EntrySignature()
{
    EVP_MD_CTX_free(context_);
}

void EntrySignature::reset()
{
    if (EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

void EntrySignature::update(const void* data, std::size_t size)
{
    if (EVP_DigestUpdate(context_, data, size) != 1) {
        throw std::runtime_error("SHA-256 update failed");
    }
}

void EntrySignature::add_folder(std::string_view name)
{
    update("D:", 2);
    update(name.data(), name.size());
    update("", 1);
}

void EntrySignature::add_file(std::string_view name, std::int64_t size, std::int64_t modified_ns)
{
    update("F:", 2);
    update(name.data(), name.size());
    // ":" size ":" mtime "\0": each number takes at most 20 digits and a sign.
    char tail[64];
    tail[0] = ':';
    char* const size_end = std::to_chars(tail + 1, tail + 22, size).ptr;
    *size_end = ':';
    char* const time_end = std::to_chars(size_end + 1, size_end + 22, modified_ns).ptr;
    *time_end = '\0';
    update(tail, static_cast<std::size_t>(time_end + 1 - tail));
}

std::string EntrySignature::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest, &length) != 1) {
        throw std::runtime_error("SHA-256 final failed");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(length) * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    return text;
}

} // namespace tsvo::scan
