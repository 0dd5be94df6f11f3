#pragma once

#include "net/certificates.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vantrel::sendtexts {

// A size that does not fit the 32-bit formatters, in the same style ("5120.00 Mb").
QString LargeSize(std::uint64_t bytes);

// The size of a source to send, also when it is too large for the 32-bit fields.
QString SourceSize(std::uint64_t bytes);

// The data field: what of the stream has gone, of its whole length ("40.00 Kb / 100.00 Kb").
QString Streamed(std::uint32_t sent, std::uint32_t streamBytes);

// Above a refusing receiver's comment: "Comment from <nickname>".
QString RefusalLabel(const QString& nickName);

// Under the fingerprint of an untrusted receiver: what to compare before trusting its
// authority, or, when it presented only its own certificate, how its authority is imported.
QString TrustExplanation(bool authorityPresented);
// Why a receiver whose authority is trusted is not sent to: another one answered for its host
// before (`rememberedFingerprint`, readable form).
QString AuthorityChangedExplanation(const QString& rememberedFingerprint);
// In its place when the authority presented is one that cannot be trusted, and why.
QString UnfitAuthority(certificates::AuthorityCheck check);

// The entries of a folder that are neither files nor folders and stay behind: their count
// and the first few names; empty when there are none.
QString LeftOut(std::uint32_t count, const QStringList& firstNames);

} // namespace vantrel::sendtexts
