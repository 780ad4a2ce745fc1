/*
 * Checks a file against a detached signature and turns a public key from text into bytes. Key and
 * signature go through the same strict base64 decoder, then an exact length check, because the
 * verifying call takes plain pointers without lengths. The result of verifyFile is inverted: no
 * value means the signature matched, a text is the reason it was refused.
 */
#include "updater/ondemand/UpdateSignature.h"

#include <QFile>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace quellix::UpdateSignature {

namespace {

std::optional<QByteArray> strictBase64(const QString &text)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty text decodes without an error to zero bytes, so it is refused separately.
    if (!decoded || text.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

bool sodiumReady()
{
    // sodium_init gives 0 on the first start, 1 when already started and -1 on failure; the static
    // keeps that one answer for later calls.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<QByteArray> decodePublicKey(const QString &base64)
{
    // Trimmed first, since the strict decoder refuses even a trailing newline.
    const std::optional<QByteArray> key = strictBase64(base64.trimmed());
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;
    return key;
}

std::optional<QString> verifyFile(const QString &path, const QString &signatureBase64, const QByteArray &publicKey)
{
    if (!sodiumReady())
        return u"The signature library could not start"_s;
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return u"No update signing key is installed"_s;
    if (signatureBase64.isEmpty())
        return u"The update has no signature"_s;
    const std::optional<QByteArray> signature = strictBase64(signatureBase64);
    if (!signature || signature->size() != crypto_sign_BYTES)
        return u"The update's signature is not a signature"_s;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return u"Could not read the downloaded update: "_s + file.errorString();
    const qint64 size = file.size();
    const uchar *bytes = size > 0 ? file.map(0, size) : nullptr;
    QByteArray read;
    // When mapping fails the file is read whole; `read` is declared outside this block so that its
    // bytes last until the check.
    if (size > 0 && !bytes) {
        read = file.readAll();
        if (read.size() != size)
            return u"Could not read the downloaded update: "_s + file.errorString();
        bytes = reinterpret_cast<const uchar *>(read.constData());
    }
    // An empty file is never mapped: it is checked as zero bytes at a valid address.
    static const uchar empty = 0;
    const int verdict = crypto_sign_verify_detached(reinterpret_cast<const uchar *>(signature->constData()),
                                                    bytes ? bytes : &empty, static_cast<unsigned long long>(size),
                                                    reinterpret_cast<const uchar *>(publicKey.constData()));
    if (verdict != 0)
        return u"The update's signature does not match the archive"_s;
    return std::nullopt;
}

} // namespace quellix::UpdateSignature
