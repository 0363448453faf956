/*
 * Feeds data piece by piece into one libcrypto digest, which the constructor starts and
 * hexDigest() ends; neither addData() nor hexDigest() may follow that.
 */
#include "OnDevice/Parakeet/ParakeetSha256.h"

#include <openssl/evp.h>

namespace quorvik {

struct ParakeetSha256::Context {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

ParakeetSha256::ParakeetSha256()
    : m_context(std::make_unique<Context>())
{
    EVP_DigestInit_ex(m_context->context, EVP_sha256(), nullptr);
}

ParakeetSha256::~ParakeetSha256() = default;

void ParakeetSha256::addData(QByteArrayView bytes)
{
    EVP_DigestUpdate(m_context->context, bytes.data(), size_t(bytes.size()));
}

QByteArray ParakeetSha256::hexDigest()
{
    // Sized for libcrypto's largest digest; `length` comes back as 32, giving 64 hex characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->context, digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

} // namespace quorvik
