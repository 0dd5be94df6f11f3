/*
 * Words the send window's texts that are not status lines: sizes beyond the 32-bit formatters, the
 * streamed-data field, the refusal label, the trust and authority explanations, and the folder
 * entries left behind. Every function is free-standing and translates in the "SendTexts" context,
 * except LargeSize, which uses the "FormatSize" context and its unit.
 */
#include "send/sendtexts.h"

#include "net/authoritytexts.h"
#include "net/wirerecords.h"
#include "stats/formatsize.h"

#include <QCoreApplication>

namespace vantrel::sendtexts {

QString LargeSize(std::uint64_t bytes)
{
    // The bytes are divided by 1048576 (2^20) and shown with two decimals, so 5368709120 bytes
    // gives "5120.00 Mb".
    return QCoreApplication::translate("FormatSize", "%1 Mb")
        .arg(QString::asprintf("%.2f", static_cast<double>(bytes) / 1048576.0));
}

QString SourceSize(std::uint64_t bytes)
{
    // Below SizeFieldLimit the cast to 32 bits loses nothing and the fixed formatter is used. At
    // or above it, the double-based LargeSize words the size.
    return bytes >= SizeFieldLimit ? LargeSize(bytes)
                                   : FormatSizeFixed(static_cast<std::uint32_t>(bytes));
}

QString Streamed(std::uint32_t sent, std::uint32_t streamBytes)
{
    // Both sides are formatted alike, so the field reads "sent / total" in one unit style.
    return FormatSizeFixed(sent) + QStringLiteral(" / ") + FormatSizeFixed(streamBytes);
}

QString RefusalLabel(const QString& nickName)
{
    return QCoreApplication::translate("SendTexts", "Comment from %1").arg(nickName);
}

QString TrustExplanation(bool authorityPresented)
{
    if (authorityPresented)
        return QCoreApplication::translate(
            "SendTexts",
            "This computer does not trust the receiver's authority yet. Compare the fingerprint "
            "with the one on the receiver's Options page and trust it only when they are the "
            "same.");
    return QCoreApplication::translate(
        "SendTexts",
        "The receiver presented its own certificate without its authority, so it cannot be "
        "trusted from here. Import the receiver's authority file (from vantrel --export-ca "
        "there) in the Trusted computers window, or with vantrel --trust FILE.");
}

QString AuthorityChangedExplanation(const QString& rememberedFingerprint)
{
    return QCoreApplication::translate(
               "SendTexts",
               "Another authority than before answered for this host, so another computer may be "
               "answering in its place. Before, it was the authority with the fingerprint\n%1\n"
               "Send again only when you know why it changed (the receiver was installed again) "
               "and its Options page shows the fingerprint below.")
        .arg(rememberedFingerprint);
}

QString UnfitAuthority(certificates::AuthorityCheck check)
{
    // The first argument is why the authority is unfit; the second is the general remedy for a new
    // authority.
    return QCoreApplication::translate("SendTexts",
                                       "The receiver's authority cannot be trusted: %1. %2")
        .arg(AuthorityTexts::Unfit(check), AuthorityTexts::NewAuthorityRemedy());
}

QString LeftOut(std::uint32_t count, const QStringList& firstNames)
{
    // A count of zero gives an empty string, so a caller shows nothing.
    if (count == 0)
        return {};
    // A count of 1 uses the singular sentence without a number. Any other count is put into the
    // plural sentence, and the given names follow, joined by commas.
    QString text =
        (count == 1 ? QCoreApplication::translate("SendTexts",
                                                  "Left out: 1 link, pipe or other special file: ")
                    : QCoreApplication::translate(
                          "SendTexts", "Left out: %1 links, pipes or other special files: ")
                          .arg(count)) +
        firstNames.join(QStringLiteral(", "));
    // The remainder is added only when fewer names were passed than counted. For example, count 5
    // with three names gives "...5 links...: a, b, c and 2 more". If the list is as long as the
    // count or longer, nothing is added.
    if (count > static_cast<std::uint32_t>(firstNames.size()))
        text += QCoreApplication::translate("SendTexts", " and %1 more")
                    .arg(count - static_cast<std::uint32_t>(firstNames.size()));
    return text;
}

} // namespace vantrel::sendtexts
