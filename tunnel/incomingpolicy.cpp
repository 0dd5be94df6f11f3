/*
 * Holds the rule for which incoming connections are accepted, as an immutable State shared by
 * pointer. Readers take a snapshot under the mutex and then check against it without holding the
 * lock. Every edit copies the state, changes the copy and swaps it in under that same lock. Load
 * builds a fresh state from the settings store and publishes it whole, and Save writes a snapshot
 * back as a mode number plus numbered host values.
 */
#include "tunnel/incomingpolicy.h"

#include "net/securechannel.h"

#include "base/settingsstore.h"

namespace vantrel {

namespace {

const QString ModeValue = QStringLiteral("TunPolicy");

QString HostValue(int position)
{
    // Host values are numbered from 1 with two digits, so position 3 is "AHost03".
    return QString::asprintf("AHost%02d", position);
}

PolicyMode ModeFromText(const QString& text)
{
    // A missing mode value reads as empty and so accepts all. Any text other than 1, 2 or 3 falls
    // through to AcceptExcept.
    if (text.isEmpty() || text == QLatin1String("1"))
        return PolicyMode::AcceptAll;
    if (text == QLatin1String("2"))
        return PolicyMode::DenyAll;
    if (text == QLatin1String("3"))
        return PolicyMode::AcceptOnly;
    return PolicyMode::AcceptExcept;
}

} // namespace

// The policy starts with a default State, so the first Snapshot already has a state to return.
IncomingPolicy::IncomingPolicy() : m_state(std::make_shared<const State>()) {}

std::shared_ptr<const IncomingPolicy::State> IncomingPolicy::Snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void IncomingPolicy::Publish(std::shared_ptr<const State> state)
{
    std::lock_guard lock(m_mutex);
    m_state = std::move(state);
}

bool IncomingPolicy::Allows(const QString& peerName, std::uint32_t ipv4HostOrder) const
{
    // One copy from start to answer: edits made meanwhile apply to the next connection.
    const std::shared_ptr<const State> state = Snapshot();
    if (state->mode == PolicyMode::AcceptAll)
        return true;
    if (state->mode == PolicyMode::DenyAll)
        return false;
    const QString dotted = SecureChannel::DottedAddress(ipv4HostOrder);
    bool listed = false;
    for (const QString& host : state->hosts) {
        // An entry matches either the peer's dotted IPv4 address or its name, by exact text
        // comparison. AcceptOnly admits only listed peers, and AcceptExcept admits all the rest.
        if (host == dotted || host == peerName) {
            listed = true;
            break;
        }
    }
    return state->mode == PolicyMode::AcceptOnly ? listed : !listed;
}

PolicyMode IncomingPolicy::mode() const
{
    return Snapshot()->mode;
}

QStringList IncomingPolicy::hosts() const
{
    return Snapshot()->hosts;
}

// Edits copy the current state and publish the copy under the lock, so that two edits never
// lose each other's change and a running check keeps the copy it started with.
void IncomingPolicy::SetMode(PolicyMode mode)
{
    std::lock_guard lock(m_mutex);
    auto next = std::make_shared<State>(*m_state);
    next->mode = mode;
    m_state = std::move(next);
}

int IncomingPolicy::AddHost()
{
    std::lock_guard lock(m_mutex);
    auto next = std::make_shared<State>(*m_state);
    next->hosts.append(NewHostText);
    // The index of the new entry, which is always the last one.
    const int index = static_cast<int>(next->hosts.size()) - 1;
    m_state = std::move(next);
    return index;
}

void IncomingPolicy::AddHost(const QString& text)
{
    // An entry is never empty.
    if (text.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    auto next = std::make_shared<State>(*m_state);
    next->hosts.append(text);
    m_state = std::move(next);
}

void IncomingPolicy::RemoveHost(int index)
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_state->hosts.size())
        return;
    auto next = std::make_shared<State>(*m_state);
    next->hosts.removeAt(index);
    m_state = std::move(next);
}

bool IncomingPolicy::EditHost(int index, const QString& text)
{
    std::lock_guard lock(m_mutex);
    // Returns false and leaves the state unchanged for empty text, an index out of range or an
    // unchanged entry, so callers can tell whether anything was published.
    if (text.isEmpty() || index < 0 || index >= m_state->hosts.size() ||
        m_state->hosts.at(index) == text)
        return false;
    auto next = std::make_shared<State>(*m_state);
    next->hosts[index] = text;
    m_state = std::move(next);
    return true;
}

void IncomingPolicy::Load(SettingsStore& store)
{
    const QString& key = SettingsStore::PolicyKey;
    auto state = std::make_shared<State>();
    state->mode = ModeFromText(store.ReadString(key, ModeValue));
    // Reading stops at the first empty value, so hosts after a gap are never loaded. Save keeps
    // the numbers consecutive from 1 for this reason.
    for (int position = 1;; ++position) {
        const QString text = store.ReadString(key, HostValue(position));
        if (text.isEmpty())
            break;
        state->hosts.append(text);
    }
    Publish(std::move(state));
}

void IncomingPolicy::Save(SettingsStore& store) const
{
    const QString& key = SettingsStore::PolicyKey;
    const std::shared_ptr<const State> state = Snapshot();
    QList<QPair<QString, QString>> values;
    // The mode is stored as its enum's integer value, in text.
    values.append({ModeValue, QString::number(static_cast<int>(state->mode))});
    const int count = static_cast<int>(state->hosts.size());
    for (int i = 0; i < count; ++i)
        values.append({HostValue(i + 1), state->hosts.at(i)});
    store.WriteValues(key, values);
    // Only the value just past the list: higher numbers are never read after this gap.
    store.Delete(key, HostValue(count + 1));
}

} // namespace vantrel
