#pragma once

#include "base/hubmessages.h"
#include "base/transferlistmodel.h"
#include "base/transferlists.h"
#include "base/transferservices.h"
#include "core/droppedconnection.h"
#include "tunnel/tunnellist.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

class AutoReceiveRules;
class IncomingPolicy;
class ReceiveTransfer;
class RequestAnswerer;
class SendTransfer;
class SettingsStore;

// The hub of one running copy, on the UI thread: the DOWNLOADS and UPLOADS lists, the live
// transfers behind their active rows, the active-transfer count with its tray hint, and the
// messages that the listener and the transfers hand to it. Windows render what it exposes
// and follow its signals; it never touches one.
class TransferHub : public QObject, public HubInbox, public TransferLists
{
    Q_OBJECT
public:
    // What the closing saves, besides the resume list of the services.
    struct Stores
    {
        std::function<void()> saveSettings;
        IncomingPolicy* policy = nullptr;
        SettingsStore* store = nullptr; // where the policy is saved
        AutoReceiveRules* rules = nullptr;
        // The "Check for Updates" option now: whether a new version is announced.
        std::function<bool()> updateNoticeWanted;
        std::function<void()> saveBook; // the dynamic DNS book
    };

    static inline const QString NoPublicAddress = QStringLiteral("Unable to get Address");

    // `services.hub` and, when empty, `services.takeTunnel` are pointed at this hub and its
    // tunnel list.
    TransferHub(const TransferServices& services, const Stores& stores, QObject* parent = nullptr);
    ~TransferHub() override; // frees the live transfers and closes the tunnels

    TransferListModel& downloads() { return m_downloads; }
    TransferListModel& uploads() { return m_uploads; }
    TransferListModel& list(TransferListModel::Kind kind) override;
    const TransferServices& services() const { return m_services; }

    int activeCount() const { return m_activeCount; }
    bool trayAnimating() const { return m_trayAnimating; }

    // Who answers the incoming requests from now on (not owned); null = nobody: a request
    // waits, unless an auto-receive rule answers it. An answerer that goes first sets null.
    void SetAnswerer(RequestAnswerer* answerer) { m_answerer = answerer; }
    RequestAnswerer* answerer() const { return m_answerer; }

    // A send window's transfer and its UPLOADS row for a handed-off path.
    SendTransfer* OpenSend(const QString& path);


    std::vector<QObject*> ActiveTransfers(TransferListModel::Kind kind) const override;
    void ClearInactive(TransferListModel::Kind kind) override;

    // False while any transfer is active; the windows are then asked to show them all.
    bool RequestClose();
    // After an allowed close, or a stop by signal: receives still running end as interrupted
    // and keep their data for a resume; then it saves settings, policy, resume list and rules
    // in that order, and deletes the temporary send archives ("VN*") of the temporary folder.
    void Closing();

    // The receive tunnels: registrations arrive here, sends take their sessions from it.
    TunnelList& tunnels() { return m_tunnels; }

public slots:
    void StartTrayAnimation();
    void StopTrayAnimation();

signals:
    // A request arrived: its answerer has it and the transfer has presented itself.
    void receiveOpened(vantrel::ReceiveTransfer* transfer);
    // The incoming policy turned a request or a tunnel registration away: a row records it,
    // nothing else happens.
    void connectionDropped(const vantrel::DroppedConnection& dropped);
    void sendOpened(vantrel::SendTransfer* transfer);
    // The transfer is about to be destroyed: its window must go now.
    void transferClosing(QObject* transfer);
    void activeCountChanged(int count);
    void trayAnimationChanged(bool on);
    // Bring the program back from the tray to the front.
    void restoreRequested();
    // A refused close: every transfer window is to be shown, DOWNLOADS first, top to bottom.
    void showAllTransferWindows();
    void tunnelsChanged();
    // The Internet address list's one row: an address or NoPublicAddress.
    void publicAddressChanged(const QString& text);
    // An update check got its answer: the periodic checks end.
    void updateAnswered();
    // The program comes to the front (restoreRequested first), then the notice is shown.
    void newVersionAvailable(double version, const QString& downloadUrl,
                             const QString& featuresUrl);

private:
    // A live transfer of either direction and the row it was opened with.
    template <typename Transfer> struct Live
    {
        std::unique_ptr<Transfer> transfer;
        TransferListModel::RowId row = 0;
    };

    void Take(hub::UM_INCOMING_REQUEST message) override;
    void Take(hub::UM_REQUEST_DROPPED message) override;
    void Take(hub::UM_RECEIVE_CLOSED message) override;
    void Take(hub::UM_SEND_CLOSED message) override;
    void Take(hub::UM_TUNNEL_REGISTERED message) override;
    void EmitDropped(const QString& peerName, std::uint32_t peerAddress, const QByteArray& nickName,
                     const std::optional<RequestHeader>& request);
    void Take(hub::UM_RESUMES_CHANGED) override;
    void Take(hub::UM_PUBLIC_ADDRESS message) override;
    void Take(hub::UM_UPDATE_ANSWERED) override;
    void Take(hub::UM_NEW_VERSION message) override;
    // A closed transfer leaves its list and is destroyed; one already retired is ignored.
    template <typename Transfer>
    void RetireTransfer(std::vector<Live<Transfer>>& lives, TransferListModel& list,
                        Transfer* transfer);
    void ChangeActiveCount(int delta);
    void DeleteTemporaryArchives() const;

    TransferServices m_services;
    Stores m_stores;
    // The models outlive the transfers, which update their rows until destroyed.
    TransferListModel m_downloads;
    TransferListModel m_uploads;
    std::vector<Live<ReceiveTransfer>> m_receives;
    std::vector<Live<SendTransfer>> m_sends;
    TunnelList m_tunnels;
    RequestAnswerer* m_answerer = nullptr;
    int m_activeCount = 0;
    bool m_trayAnimating = false;
};

} // namespace vantrel
