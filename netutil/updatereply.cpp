/*
 * Parses the update server's reply text. Each field is found by the first occurrence of its key
 * anywhere in the text, so the order of keys and any other text around them do not matter. A
 * missing key leaves its field unset.
 */
#include "netutil/updatereply.h"

#include "base/cututf8.h"

#include <cctype>
#include <charconv>
#include <system_error>

namespace vantrel {

namespace {

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::optional<QString> UpdateReply::Token(const QByteArray& text, const QByteArray& key,
                                          int maxBytes)
{
    // Only the first occurrence of the key counts.
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return std::nullopt;
    qsizetype begin = at + key.size();
    // A key at the very end of the text yields an empty string, not nullopt.
    while (begin < text.size() && IsSpace(text[begin]))
        ++begin;
    qsizetype end = begin;
    // A NUL ends the token as white space does.
    while (end < text.size() && !IsSpace(text[end]) && text[end] != '\0')
        ++end;
    return QString::fromUtf8(CutUtf8(text.mid(begin, end - begin), maxBytes));
}

UpdateReply UpdateReply::Parse(const QByteArray& text)
{
    UpdateReply reply;
    const QByteArray key = QByteArrayLiteral("VNTVersion=");
    const qsizetype at = text.indexOf(key);
    if (at >= 0) {
        // Leading white space skipped, stops at the first character foreign to the number, no
        // number at all reads as 0; independent of the user's locale.
        qsizetype begin = at + key.size();
        while (begin < text.size() && IsSpace(text[begin]))
            ++begin;
        const char* first = text.constData() + begin;
        const char* last = text.constData() + text.size();
        double value = 0;
        // from_chars does not accept a leading plus sign, so it is stepped over: "+3.1" reads as
        // 3.1.
        if (first < last && *first == '+')
            ++first;
        // Text with no digits, or a number out of range such as "1e999", reads as 0.
        if (std::from_chars(first, last, value).ec != std::errc())
            value = 0;
        reply.version = value;
    }
    reply.downloadUrl = Token(text, QByteArrayLiteral("URL="), MaxUrlBytes);
    reply.publicAddress = Token(text, QByteArrayLiteral("YourIP="), MaxAddressBytes);
    reply.featuresUrl = Token(text, QByteArrayLiteral("NewFeatURL="), MaxUrlBytes);
    return reply;
}

} // namespace vantrel
