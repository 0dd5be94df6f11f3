#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vantrel::sendtexts {

// A size that does not fit the 32-bit formatters, in the same style ("5120.00 Mb").
QString LargeSize(std::uint64_t bytes);

// Under the fingerprint of an untrusted receiver: what to compare before trusting its
// authority, or, when it presented only its own certificate, how its authority is imported.
QString TrustExplanation(bool authorityPresented);

// The entries of a folder that are neither files nor folders and stay behind: their count
// and the first few names; empty when there are none.
QString LeftOut(std::uint32_t count, const QStringList& firstNames);

} // namespace vantrel::sendtexts
