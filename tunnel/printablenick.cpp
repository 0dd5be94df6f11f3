/*
 * Turns a peer's nickname bytes into display text, dropping every character in Unicode's control
 * or format categories, such as a right-to-left override.
 */
#include "tunnel/printablenick.h"

#include "base/peertext.h"

#include <QList>

namespace vantrel {

QString PrintableNick(const QByteArray& nickName)
{
    QString result;
    for (const char32_t c : PeerText(nickName).toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            result.append(QString::fromUcs4(&c, 1));
    }
    return result;
}

} // namespace vantrel
