/*
 * Keeps the dynamic DNS host names with their last known addresses behind one mutex, so each
 * accessor and change is atomic and callers get copies rather than references. Each entry carries
 * an id from a counter that only grows, so StoreAddress can put an address on the right entry even
 * after rows were removed or added. Load fills the list from the settings store, with every
 * address reset to Unresolved, and returns the refresh period text. Save writes the period and the
 * numbered host values back.
 */
#include "netutil/dyndnsbook.h"

#include "base/settingsstore.h"
#include "net/securechannel.h"

namespace vantrel {

namespace {

const QString RefreshValue = QStringLiteral("RefreshTime");

// The position is padded to two digits: 3 gives "AHost03" and 12 gives "AHost12", while 100 grows
// to "AHost100".
QString HostValue(int position)
{
    return QStringLiteral("AHost%1").arg(position, 2, 10, QLatin1Char('0'));
}

} // namespace

// Matches on dotted text, so addresses must be stored in that same form. When several entries
// share an address, the first one's host is returned.
std::optional<QString> DynDnsBook::NameForAddress(std::uint32_t ipv4HostOrder) const
{
    const QString dotted = SecureChannel::DottedAddress(ipv4HostOrder);
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries) {
        if (entry.address == dotted)
            return entry.host;
    }
    return std::nullopt;
}

bool DynDnsBook::ContainsHost(const QString& host) const
{
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries) {
        if (entry.host == host)
            return true;
    }
    return false;
}

void DynDnsBook::AddEntry(const QString& host, const QString& address)
{
    std::lock_guard lock(m_mutex);
    // The id is taken and incremented under the lock, so no two entries of this book share an id.
    m_entries.push_back(Entry{host, address, m_nextId++});
}

void DynDnsBook::AddHost()
{
    AddEntry(NewHostText, Unresolved);
}

void DynDnsBook::RemoveEntry(int index)
{
    std::lock_guard lock(m_mutex);
    // An index out of range is ignored without a report.
    if (index >= 0 && index < int(m_entries.size()))
        m_entries.erase(m_entries.begin() + index);
}

bool DynDnsBook::EditHost(int index, const QString& text)
{
    std::lock_guard lock(m_mutex);
    // Returns false, changing nothing, for empty text, a bad index or unchanged text.
    if (text.isEmpty() || index < 0 || index >= int(m_entries.size()) ||
        m_entries[index].host == text)
        return false;
    m_entries[index].host = text;
    return true;
}

std::vector<DynDnsBook::Entry> DynDnsBook::entries() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so callers can walk it without holding the mutex.
    return m_entries;
}

int DynDnsBook::size() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

std::optional<DynDnsBook::Entry> DynDnsBook::EntryAt(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= int(m_entries.size()))
        return std::nullopt;
    return m_entries[index];
}

// Looks the entry up by id rather than by row. If the entry was removed meanwhile, the address is
// dropped.
void DynDnsBook::StoreAddress(std::uint64_t id, const QString& address)
{
    std::lock_guard lock(m_mutex);
    for (Entry& entry : m_entries) {
        if (entry.id == id) {
            entry.address = address;
            return;
        }
    }
}

QString DynDnsBook::Load(SettingsStore& store)
{
    const QString& key = SettingsStore::DynDnsKey;
    QString refreshText = store.ReadString(key, RefreshValue);
    if (refreshText.isEmpty())
        refreshText = DefaultRefreshText;
    QStringList hosts;
    // Reads AHost01, AHost02 and so on, and stops at the first empty value. An empty host in the
    // middle hides every later one.
    for (int position = 1;; ++position) {
        const QString host = store.ReadString(key, HostValue(position));
        if (host.isEmpty())
            break;
        hosts.append(host);
    }
    // The store is read before locking, and the rebuilt entries get fresh ids.
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    for (const QString& host : hosts)
        m_entries.push_back(Entry{host, Unresolved, m_nextId++});
    return refreshText;
}

void DynDnsBook::Save(SettingsStore& store, const QString& refreshText) const
{
    const QString& key = SettingsStore::DynDnsKey;
    bool isNumber = false;
    const int minutes = refreshText.toInt(&isNumber);
    // A negative period counts as no number, as for the timer: 30 minutes.
    const bool usable = isNumber && minutes > 0;
    QList<QPair<QString, QString>> values;
    // For example, "15" stores "15", while "abc", "-5" and "0" all store "30".
    values.append({RefreshValue, usable ? QString::number(minutes) : QStringLiteral("30")});
    const std::vector<Entry> list = entries();
    const int count = int(list.size());
    for (int i = 0; i < count; ++i)
        values.append({HostValue(i + 1), list[i].host});
    // For a book that shrank from 5 to 3 hosts, this writes AHost01 to AHost03 and then deletes
    // AHost04, so loading stops at three.
    store.WriteValues(key, values);
    // Only the value just past the list: loading stops at that gap, higher numbers stay unread.
    store.Delete(key, HostValue(count + 1));
}

} // namespace vantrel
