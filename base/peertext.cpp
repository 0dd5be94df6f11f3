#include "base/peertext.h"

#include <QStringDecoder>

namespace vantrel {

QString PeerText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder codePage("windows-1252", QStringDecoder::Flag::Stateless);
    if (codePage.isValid())
        return codePage.decode(bytes);
    // Without a converter for it, its letters are where ISO 8859-1 has them.
    return QString::fromLatin1(bytes);
}

} // namespace vantrel
