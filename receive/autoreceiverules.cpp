/*
 * Keeps the auto-receive rules: a list loaded from and saved to a fixed-record file, edited
 * through Add, Modify, Delete and SetEnabled, with every change emitting changed(), and matched
 * against an incoming peer's name or IPv4 address. The file holds a 4-byte count, then one
 * 1032-byte record per rule: an enabled flag, two NUL-terminated text fields for host and save
 * folder, and a signed band limit. Validate normalises and checks the user's fields before Add or
 * Modify stores them, and CheckMessage turns its result into dialog text.
 */
#include "receive/autoreceiverules.h"

#include "base/atomicfile.h"
#include "net/securechannel.h"
#include "receive/fixedrecord.h"
#include "zipformat/littleendian.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

// The rules file: the count, then one record per rule.
constexpr int CountSize = 4;
constexpr int CountOffset = 0;

// The record layout adds up: 4 bytes of flag, 512 bytes of host, 512 bytes of folder and 4 bytes
// of limit, so 4 + 512 = 516, 516 + 512 = 1028, and 1028 + 4 = 1032.
constexpr int RecordSize = 1032;
constexpr int RecordEnabled = 0;
constexpr int RecordHost = 4;
constexpr int RecordSaveFolder = 516;
constexpr int RecordBandLimit = 1028;
constexpr int TextWidth = 512;

QString CutText(const QString& text)
{
    // TextWidth - 1 = 511 bytes leaves room for the terminator, so the text checked is exactly
    // what Save writes and Load reads back.
    return QString::fromUtf8(CutUtf8(text.toUtf8(), TextWidth - 1));
}

// A whole number of Kb/sec; blanks around it are tolerated. Text that is no whole number, a
// negative number or one beyond 32 bits counts as 0, no limit.
std::int32_t ParseBandLimit(const QString& text)
{
    const QString trimmed = text.trimmed();
    // One leading plus sign is allowed; "+" alone gives 0.
    qsizetype start = trimmed.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (start == trimmed.size())
        return 0;
    qint64 value = 0;
    for (qsizetype i = start; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // A minus sign is not a digit, so "-5" gives 0.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so the qint64 never exceeds 2147483647 * 10 + 9. For example,
        // "3000000000" passes 2147483647 and gives 0.
        if (value > std::numeric_limits<std::int32_t>::max())
            return 0;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

QString AutoReceiveRule::BandLimitText() const
{
    // A stored 0 shows as "No Limit"; 256 shows as "256 Kb/sec".
    if (bandLimit == 0)
        return QCoreApplication::translate("AutoReceiveRule", "No Limit");
    return QCoreApplication::translate("AutoReceiveRule", "%1 Kb/sec").arg(bandLimit);
}

AutoReceiveRules::AutoReceiveRules(QObject* parent) : QObject(parent) {}

std::optional<AutoReceiveMatch>
AutoReceiveRules::MatchAutoReceive(const QString& peerName, std::optional<std::uint32_t> ipv4) const
{
    // The dotted form is built once; with no address, only peer names are compared.
    const QString dotted = ipv4 ? SecureChannel::DottedAddress(*ipv4) : QString();
    // The first enabled rule that matches wins, in list order.
    for (const AutoReceiveRule& rule : m_rules) {
        // An empty host (only possible from a damaged file) names no peer.
        if (!rule.enabled || rule.host.isEmpty())
            continue;
        // The comparison is exact and case-sensitive, against either the dotted address or the
        // name.
        if ((ipv4 && rule.host == dotted) || rule.host == peerName)
            // The file's field is signed: a negative value there never limited anything.
            return AutoReceiveMatch{rule.saveFolder,
                                    static_cast<std::uint32_t>(std::max(0, rule.bandLimit))};
    }
    return std::nullopt;
}

void AutoReceiveRules::Load(const QString& file)
{
    using namespace fixedrecord;
    using namespace littleendian;
    // The list is cleared first, so a missing or unreadable file leaves no rules and still emits
    // changed().
    m_rules.clear();
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = in.readAll();
        if (bytes.size() >= CountSize) {
            const std::uint32_t count = GetU32(At(bytes, CountOffset));
            // A short or damaged file keeps its complete records only.
            const qsizetype available = (bytes.size() - CountSize) / RecordSize;
            // The count in the file is not trusted. For example, a 2000-byte file holds (2000 - 4)
            // / 1032 = 1 complete record, even if its count says 5.
            const qsizetype records = std::min<qsizetype>(count, available);
            for (qsizetype i = 0; i < records; ++i) {
                const std::uint8_t* record = At(bytes, CountSize + i * RecordSize);
                AutoReceiveRule rule;
                // Only a stored 1 enables the rule; any other value leaves it disabled.
                rule.enabled = GetU32(record + RecordEnabled) == 1;
                rule.host = QString::fromUtf8(GetText(record + RecordHost, TextWidth));
                rule.saveFolder = QString::fromUtf8(GetText(record + RecordSaveFolder, TextWidth));
                // A negative limit was never reached by the throttle: it meant no limit.
                rule.bandLimit = std::max<std::int32_t>(0, GetI32(record + RecordBandLimit));
                m_rules.push_back(rule);
            }
        }
    }
    emit changed();
}

bool AutoReceiveRules::Save(const QString& file) const
{
    using namespace fixedrecord;
    using namespace littleendian;
    // The buffer is zero-filled, so every text field shorter than its width is padded with NULs,
    // which supplies its terminator.
    QByteArray bytes(CountSize + qsizetype(m_rules.size()) * RecordSize, '\0');
    PutU32(At(bytes, CountOffset), static_cast<std::uint32_t>(m_rules.size()));
    qsizetype offset = CountSize;
    for (const AutoReceiveRule& rule : m_rules) {
        std::uint8_t* record = At(bytes, offset);
        PutU32(record + RecordEnabled, rule.enabled ? 1 : 0);
        PutText(record + RecordHost, TextWidth, rule.host.toUtf8());
        PutText(record + RecordSaveFolder, TextWidth, rule.saveFolder.toUtf8());
        PutI32(record + RecordBandLimit, rule.bandLimit);
        offset += RecordSize;
    }

    // Save reports the outcome of this write.
    return atomicfile::Write(file, bytes);
}

AutoReceiveRules::Check AutoReceiveRules::Validate(Fields& fields) const
{
    // The order of these checks decides which message is shown when several fields are empty. The
    // fields are rewritten in place.
    if (fields.host.isEmpty())
        return Check::NoHost;
    if (fields.saveDirectory.isEmpty())
        return Check::NoSaveDirectory;
    if (fields.bandLimit.isEmpty())
        return Check::NoBandLimit;

    // One trailing separator goes, but the root folder stays itself.
    if (fields.saveDirectory.size() > 1 && (fields.saveDirectory.endsWith(QLatin1Char('/')) ||
                                            fields.saveDirectory.endsWith(QLatin1Char('\\'))))
        fields.saveDirectory.chop(1);
    // The rule holds what the file can hold, and it is that folder that must exist.
    fields.host = CutText(fields.host);
    fields.saveDirectory = CutText(fields.saveDirectory);
    // A relative folder would depend on where the program happened to be started.
    const QFileInfo folder(fields.saveDirectory);
    // isDir is false for a path that does not exist, so a missing folder is reported as invalid.
    if (!folder.isAbsolute() || !folder.isDir())
        return Check::InvalidSaveDirectory;
    return Check::Ok;
}

AutoReceiveRules::Check AutoReceiveRules::Add(const Fields& fields)
{
    Fields checked = fields;
    const Check check = Validate(checked);
    if (check != Check::Ok)
        return check;
    // A new rule always starts enabled.
    m_rules.push_back(AutoReceiveRule{true, checked.host, checked.saveDirectory,
                                      ParseBandLimit(checked.bandLimit)});
    emit changed();
    return Check::Ok;
}

AutoReceiveRules::Check AutoReceiveRules::Modify(int index, const Fields& fields)
{
    Fields checked = fields;
    const Check check = Validate(checked);
    if (check != Check::Ok)
        return check;
    // Validation comes first, so invalid fields are reported whatever the index is.
    if (index < 0 || index >= static_cast<int>(m_rules.size()))
        return check;
    // The enabled flag is left as it was.
    AutoReceiveRule& rule = m_rules[index];
    rule.host = checked.host;
    rule.saveFolder = checked.saveDirectory;
    rule.bandLimit = ParseBandLimit(checked.bandLimit);
    emit changed();
    return check;
}

void AutoReceiveRules::Delete(int index)
{
    if (index < 0 || index >= static_cast<int>(m_rules.size()))
        return;
    m_rules.erase(m_rules.begin() + index);
    emit changed();
}

void AutoReceiveRules::SetEnabled(int index, bool enabled)
{
    // No signal is emitted when nothing changes.
    if (index < 0 || index >= static_cast<int>(m_rules.size()) || m_rules[index].enabled == enabled)
        return;
    m_rules[index].enabled = enabled;
    emit changed();
}

// Returns the text, the title and a flag that is true only for an invalid save directory.
AutoReceiveRules::Message AutoReceiveRules::CheckMessage(Check check)
{
    const QString warningTitle = tr("Warning...");
    switch (check) {
    case Check::NoHost:
        return {tr("You should enter a Hostname or IP Address!"), warningTitle, false};
    case Check::NoSaveDirectory:
        return {tr("You should enter a Save Directory!"), warningTitle, false};
    case Check::NoBandLimit:
        return {tr("You should enter a Band Usage Limit value!"), warningTitle, false};
    case Check::InvalidSaveDirectory:
        return {tr("You must provide a valid Save Directory!"), tr("Error"), true};
    case Check::Ok:
        break;
    }
    // Ok yields empty text and an empty title.
    return {QString(), QString(), false};
}

} // namespace vantrel
