/*
 * Keeps the receive tunnels, newest first, and moves each row's session between its handle, the
 * hub and senders. Incoming rows come from AddIncoming and give up their session through
 * TakeForSend. Outgoing rows come from AddOutgoing with a waiter, whose outcome returns through
 * Take; Take either marks the row Closed or hands the session to the hub as an incoming request. A
 * timer runs ProbeAll every CheckIntervalMs to close Incoming rows whose peer has spoken or gone.
 * Public changes end with a changed() signal.
 */
#include "tunnel/tunnellist.h"

#include "net/incomingconnection.h"
#include "net/incomingrequest.h"
#include "net/tlssession.h"
#include "tunnel/printablenick.h"
#include "tunnel/tunnelregistration.h"

#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace vantrel {

QString TunnelList::Row::type() const
{
    return incoming ? TunnelList::tr("Incoming") : TunnelList::tr("Outgoing");
}

TunnelList::TunnelList(HubInbox* hub, std::function<QByteArray()> ownNickName, QObject* parent)
    : QObject(parent), m_hub(hub), m_ownNickName(std::move(ownNickName)),
      m_checkTimer(new QTimer(this))
{
    // The timer has this list as its Qt parent, so it is deleted with the list.
    m_checkTimer->setObjectName(QStringLiteral("IncTunCheckTimer"));
    m_checkTimer->setInterval(CheckIntervalMs);
    connect(m_checkTimer, &QTimer::timeout, this, &TunnelList::ProbeAll);
    // Probing starts with the list and goes on until CloseAll stops the timer.
    m_checkTimer->start();
}

TunnelList::~TunnelList()
{
    // CloseAll would emit changed(); blocking signals keeps it from reaching listeners while the
    // list is being destroyed.
    const QSignalBlocker quiet(this);
    CloseAll();
}

const TunnelList::Row* TunnelList::row(std::uint64_t id) const
{
    // A linear search by id. Ids are unique because m_nextId only grows. The returned pointer
    // points into m_rows and is valid only until the vector is next inserted into or erased from.
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [id](const Row& r) { return r.id == id; });
    return found == m_rows.end() ? nullptr : &*found;
}

TunnelList::Row* TunnelList::FindRow(std::uint64_t id)
{
    // The cast only undoes the const added by std::as_const; the object itself is not const here.
    return const_cast<Row*>(std::as_const(*this).row(id));
}

void TunnelList::AddIncoming(std::unique_ptr<TunnelRegistration> registration)
{
    if (!registration)
        return;
    Row row;
    // m_nextId starts at 1, so no row has id 0, which TakeForSend reads as "any row from the
    // host".
    row.id = m_nextId++;
    row.incoming = true;
    row.host = registration->peerName;
    row.nickName = PrintableNick(registration->nickName);
    row.state = registration->state;
    row.handle = std::move(registration->tunnel);
    // An Open registration that brought no session cannot be used, so it is listed as Closed.
    if (row.state == TunnelState::Open && !row.holdsSession())
        row.state = TunnelState::Closed; // nothing left to use
    // The check runs before the new row is inserted, so the new row is not counted. With 4 open
    // rows from the address, 4 is not below MaxOpenPerAddress, so the oldest is closed, and 3 plus
    // the new one makes 4. With 3 open rows, nothing is closed. The changed() below also covers
    // that closing.
    if (row.holdsSession())
        CloseOldestBeyondLimit(row.handle->session->PeerAddress());
    // Inserting at the front keeps the newest-first order that CloseOldestBeyondLimit and
    // TakeForSend rely on.
    m_rows.insert(m_rows.begin(), std::move(row));
    emit changed();
}

void TunnelList::AddOutgoing(const QString& host, std::unique_ptr<TlsSession> session)
{
    if (!session)
        return;
    Row row;
    row.id = m_nextId++;
    row.incoming = false;
    row.host = host;
    row.nickName = tr("-");
    row.state = TunnelState::Open;
    row.handle = std::make_unique<TunnelHandle>();
    row.handle->session = std::move(session);
    // The row is complete before its waiter reads.
    row.handle->waiter = std::make_unique<TunnelWaiter>(
        this, row.id, *row.handle->session, m_ownNickName ? m_ownNickName() : QByteArray());
    // The raw pointer is taken before the row is moved. The waiter lives behind unique_ptrs, so
    // its address does not change when the row moves into the vector.
    TunnelWaiter* waiter = row.handle->waiter.get();
    m_rows.insert(m_rows.begin(), std::move(row));
    emit changed();
    // The waiter's thread starts only after its row is listed under its id, where Take looks it
    // up.
    waiter->Start();
}

void TunnelList::Take(tunnel::WaiterOutcome outcome)
{
    Row* row = FindRow(outcome.rowId);
    // A row closed or cleared meanwhile has already ended its waiter and freed its session.
    if (!row || !row->handle || !row->handle->waiter)
        return;
    row->handle->waiter->Join(); // it has handed over: this returns at once
    row->handle->waiter.reset();
    // The nickname is taken from any request read, including one with a mismatched version.
    if (outcome.request)
        row->nickName = PrintableNick(outcome.request->nickName);
    if (!outcome.request || outcome.versionMismatch) {
        // No session is left to free here, so the handle just goes.
        row->handle.reset(); // the waiter closed the session
        row->state = TunnelState::Closed;
        emit changed();
        return;
    }

    auto connection = std::make_unique<IncomingConnection>();
    connection->session = std::move(row->handle->session);
    connection->peerName = row->host;
    // Address and port are read through the connection, which now owns the session, before the
    // handle is dropped.
    connection->peerAddress = connection->session->PeerAddress();
    connection->peerPort = connection->session->PeerPort();
    row->handle.reset();
    row->state = TunnelState::Used;
    emit changed();

    auto incoming = std::make_unique<IncomingRequest>();
    incoming->connection = std::move(connection);
    incoming->request = *outcome.request;
    // Without a hub, the request and its connection are destroyed when this function ends.
    if (m_hub)
        HandOver(m_hub, hub::UM_INCOMING_REQUEST{std::move(incoming)});
}

void TunnelList::CloseOldestBeyondLimit(std::uint32_t address)
{
    // Counts Incoming rows that still hold a session from the address, and keeps the last one
    // matched.
    int open = 0;
    Row* oldest = nullptr;
    for (Row& row : m_rows) {
        if (row.incoming && row.holdsSession() && row.handle->session->PeerAddress() == address) {
            ++open;
            oldest = &row; // newest first: the last one found is the oldest
        }
    }
    // open is 0 exactly when oldest is null, so below the limit nothing is closed.
    if (open < MaxOpenPerAddress || !oldest)
        return;
    EndHandle(*oldest);
    oldest->state = TunnelState::Closed;
}

std::unique_ptr<TlsSession> TunnelList::TakeForSend(const QString& host, std::uint64_t id)
{
    for (Row& row : m_rows) {
        // Because rows are newest first, with id 0 the first match is the newest row from the
        // host. The host is compared as an exact string.
        if (!row.incoming || row.host != host || !row.holdsSession() || (id != 0 && row.id != id))
            continue;
        // The session is moved out before the handle is reset, so resetting the handle does not
        // destroy it.
        std::unique_ptr<TlsSession> session = std::move(row.handle->session);
        row.handle.reset();
        row.state = TunnelState::Used;
        emit changed();
        return session;
    }
    return nullptr;
}

bool TunnelList::Probe(Row& row)
{
    // Only an Incoming row holding a session whose socket is readable is closed. Anything else
    // returns false.
    if (!row.incoming || !row.holdsSession() || !row.handle->session->IsReadable())
        return false;
    // An idle tunnel has nothing to say: the peer has closed it or broken the protocol.
    row.handle->session->Drop();
    row.handle.reset();
    row.state = TunnelState::Closed;
    return true;
}

void TunnelList::ProbeAll()
{
    bool any = false;
    for (Row& row : m_rows)
        any = Probe(row) || any;
    // One changed() covers any number of rows closed.
    if (any)
        emit changed();
}

std::vector<TunnelChoice> TunnelList::TunnelChoices()
{
    // Probing first keeps dead tunnels out of the choices.
    ProbeAll();
    std::vector<TunnelChoice> choices;
    for (const Row& row : m_rows) {
        if (row.incoming && row.holdsSession())
            choices.push_back(
                {row.id, row.host + QStringLiteral(" (") + row.nickName + QLatin1Char(')')});
    }
    return choices;
}

void TunnelList::EndHandle(Row& row)
{
    // Does nothing for a row without a handle, so calling it again is harmless.
    if (!row.handle)
        return;
    // The waiter holds a reference to the session, so it is stopped and joined before the session
    // is closed and freed.
    if (row.handle->waiter) {
        row.handle->waiter->RequestStop(); // its blocked read returns: the socket is shut down
        row.handle->waiter->Join();
        row.handle->waiter.reset();
    }
    // Nothing was written on an idle tunnel, and a waiter's socket is shut down by now: the
    // closing never waits for the peer.
    if (row.handle->session)
        row.handle->session->Close();
    row.handle.reset();
}

void TunnelList::CloseRow(std::uint64_t id)
{
    Row* row = FindRow(id);
    // Only a row whose status image is TunnelImageUsable is closed. Unknown ids and other rows are
    // ignored without a signal.
    if (!row || row->statusImage() != TunnelImageUsable)
        return;
    EndHandle(*row);
    row->state = TunnelState::Closed;
    emit changed();
}

void TunnelList::ClearInactive()
{
    const auto inactive = [](const Row& row) { return row.statusImage() != TunnelImageUsable; };
    // Returns early, so no changed() is emitted when nothing is removed.
    if (std::none_of(m_rows.begin(), m_rows.end(), inactive))
        return;
    // Handles are ended while their rows still exist, joining any waiter, before the rows are
    // erased.
    for (Row& row : m_rows) {
        if (inactive(row))
            EndHandle(row);
    }
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), inactive), m_rows.end());
    emit changed();
}

void TunnelList::CloseAll()
{
    // Stopping the timer first keeps a probe from running during or after the closing.
    m_checkTimer->stop();
    bool any = false;
    for (Row& row : m_rows) {
        if (!row.handle)
            continue;
        EndHandle(row);
        // Only Open rows become Closed; other states such as Used or Dropped are kept.
        if (row.state == TunnelState::Open)
            row.state = TunnelState::Closed;
        any = true;
    }
    if (any)
        emit changed();
}

} // namespace vantrel
