#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quellix {

// Ed25519 signatures of update archives (libsodium). The public key is installed with the app
// (base64 of its 32 bytes in info.json); an archive's signature is the base64 of the 64-byte
// detached signature of its exact bytes.
namespace UpdateSignature {

// The 32-byte key from its base64 form; none when it is not exactly that.
std::optional<QByteArray> decodePublicKey(const QString &base64);

// None when `signatureBase64` is a valid signature of the whole file at `path` by `publicKey`;
// otherwise why not (no signature, not base64, wrong length, unreadable file, mismatch).
std::optional<QString> verifyFile(const QString &path, const QString &signatureBase64, const QByteArray &publicKey);

} // namespace UpdateSignature

} // namespace quellix
