/*
 * Substitutes Anonymous for an empty nickname, whether it is given as text or asked of a lent
 * source.
 */
#include "base/nickname.h"

namespace vantrel {

QString EffectiveNickName(const QString& nickName)
{
    return nickName.isEmpty() ? AnonymousNickName : nickName;
}

QByteArray OwnNickName(const std::function<QByteArray()>& source)
{
    // An unset source counts the same as an empty answer.
    const QByteArray nick = source ? source() : QByteArray();
    return nick.isEmpty() ? AnonymousNickName.toUtf8() : nick;
}

} // namespace vantrel
