/*
 * Seals and opens single values with OpenSSL's EVP interface, holding no state between calls.
 * Sealing draws a nonce, feeds the associated data and then the plain text to the cipher, and
 * packs the result into one byte array. Opening cuts that array apart at the same fixed offsets
 * and repeats the steps in the same order, so a change to the layout or order on one side must be
 * made on the other. Failures come back as an empty result, without a reason.
 */
#include "box_cipher.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace box_cipher_detail {
// Lets each early return below release the context without a cleanup path of its own.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;
auto bytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
auto bytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }
} // namespace box_cipher_detail

QByteArray BoxCipher::randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (count <= 0 || RAND_bytes(box_cipher_detail::bytes(out), count) != 1)
        return {};
    return out;
}

std::optional<QByteArray> BoxCipher::seal(const QByteArray &key, const QByteArray &plain, const QByteArray &associated) {
    if (key.size() != kKeySize)
        return std::nullopt;
    const QByteArray nonce = randomBytes(kNonceSize);
    if (nonce.isEmpty())
        return std::nullopt;
    box_cipher_detail::Ctx ctx(EVP_CIPHER_CTX_new());
    // The cipher is chosen first and the key and nonce are given last, because the nonce length
    // has to be set in between.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, box_cipher_detail::bytes(key), box_cipher_detail::bytes(nonce)) != 1)
        return std::nullopt;
    int len = 0;
    // A null output pointer marks the input as associated data: it counts towards the tag but is
    // not written out. It has to go in before any text.
    if (!associated.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, box_cipher_detail::bytes(associated), int(associated.size())) != 1)
        return std::nullopt;
    QByteArray out = nonce;
    out.resize(kNonceSize + plain.size() + kTagSize);
    // Taken after the resize, which may move the buffer.
    auto *dst = box_cipher_detail::bytes(out) + kNonceSize;
    int written = 0;
    if (!plain.isEmpty()) {
        if (EVP_EncryptUpdate(ctx.get(), dst, &len, box_cipher_detail::bytes(plain), int(plain.size())) != 1)
            return std::nullopt;
        written = len;
    }
    if (EVP_EncryptFinal_ex(ctx.get(), dst + written, &len) != 1)
        return std::nullopt;
    written += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, dst + written) != 1)
        return std::nullopt;
    out.resize(kNonceSize + written + kTagSize);
    return out;
}

std::optional<QByteArray> BoxCipher::open(const QByteArray &key, const QByteArray &sealed, const QByteArray &associated) {
    if (key.size() != kKeySize || sealed.size() < kNonceSize + kTagSize)
        return std::nullopt;
    // A sealed value of 33 bytes leaves 33 - 12 - 16 = 5; the shortest accepted, 28 bytes, leaves
    // 0 and opens to an empty array, not to nothing.
    const int cipherLen = int(sealed.size()) - kNonceSize - kTagSize;
    const auto *nonce = box_cipher_detail::bytes(sealed);
    const auto *cipher = nonce + kNonceSize;
    QByteArray tag = sealed.right(kTagSize);
    box_cipher_detail::Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, box_cipher_detail::bytes(key), nonce) != 1)
        return std::nullopt;
    int len = 0;
    if (!associated.isEmpty() &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, box_cipher_detail::bytes(associated), int(associated.size())) != 1)
        return std::nullopt;
    QByteArray out(cipherLen, Qt::Uninitialized);
    int written = 0;
    if (cipherLen > 0) {
        if (EVP_DecryptUpdate(ctx.get(), box_cipher_detail::bytes(out), &len, cipher, cipherLen) != 1)
            return std::nullopt;
        written = len;
    }
    // The expected tag must be set before the final step compares it. Until then the decrypted
    // bytes are unverified and must not be returned.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, box_cipher_detail::bytes(tag)) != 1)
        return std::nullopt;
    // The tag is checked here: a changed value or a wrong key fails.
    unsigned char tail[16];
    if (EVP_DecryptFinal_ex(ctx.get(), tail, &len) != 1)
        return std::nullopt;
    out.resize(written);
    return out;
}
