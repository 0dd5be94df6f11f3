#pragma once

#include "base/programfolder.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel {

// Where each trusted authority was last seen: the nickname and host of the computer that
// presented it, and when. Recorded when an authority is trusted and at each connection it
// verified, so that the list of trusted computers can say whose computer an authority is.
// Kept in "trustedseen.ini" beside the list, keyed by the fingerprint's hex digits.
class TrustSightings
{
public:
    static inline const QString RecordFile = QStringLiteral("trustedseen.ini");

    struct Sighting
    {
        QString nickName; // empty: not known yet (the authority was trusted before any request)
        QString host;
        QDateTime when;
    };

    explicit TrustSightings(ProgramFolder folder);

    // Records a sighting of the authority `authorityPem` (none: nothing is recorded); an empty
    // nickname keeps the one recorded before.
    void Record(const QByteArray& authorityPem, const Sighting& sighting) const;
    std::optional<Sighting> Of(const QString& fingerprint) const;
    void Forget(const QString& fingerprint) const;

private:
    ProgramFolder m_folder;
};

} // namespace vantrel
