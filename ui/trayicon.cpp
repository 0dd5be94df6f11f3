/*
 * Wraps a system tray icon with a one-action menu, a restore request on click, and a frame
 * animation driven by a timer. Each timeout advances the frame, wrapping back to 0 after the last
 * one, and switching the animation off always returns the icon to frame 0. The tooltip carries the
 * active-transfer text.
 */
#include "ui/trayicon.h"

#include "widgets/pictures.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace vantrel {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    m_icon = new QSystemTrayIcon(this);
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    // The menu has no parent widget; it goes with this object.
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    m_close = m_menu->addAction(PictureIcon(Picture::Close), tr("Close Vantrel"), this,
                                &TrayIcon::closeRequested);
    m_menu->setDefaultAction(m_close);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    emit restoreRequested();
            });

    m_animation = new QTimer(this);
    m_animation->setObjectName(QStringLiteral("TrayAnimationTimer"));
    m_animation->setInterval(AnimationPeriodMs);
    connect(m_animation, &QTimer::timeout, this, &TrayIcon::NextFrame);

    // The icon is set before the tray icon is shown, so it appears with frame 0 from the start.
    ShowFrame(0);
    m_icon->setToolTip(tr("There are no transfers in progress..."));
    if (DesktopHasTray())
        m_icon->show();
}

TrayIcon::~TrayIcon()
{
    // The menu is detached before it is deleted, so the tray icon, which is destroyed later as a
    // child of this object, holds no pointer to it.
    m_icon->setContextMenu(nullptr);
    delete m_menu;
}

bool TrayIcon::DesktopHasTray()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString TrayIcon::hint() const
{
    return m_icon->toolTip();
}

void TrayIcon::SetActiveCount(int count)
{
    m_icon->setToolTip(tr("Active Transfers: %1").arg(count));
}

void TrayIcon::SetAnimating(bool on)
{
    if (on) {
        // Starting only when idle keeps a repeated "on" from restarting the timer, which would
        // delay the next frame.
        if (!m_animation->isActive())
            m_animation->start();
        return;
    }
    m_animation->stop();
    ShowFrame(0);
}

bool TrayIcon::animating() const
{
    return m_animation->isActive();
}

void TrayIcon::NextFrame()
{
    // Past the last frame the modulo wraps back to frame 0.
    ShowFrame((m_frame + 1) % TrayFrameCount);
}

void TrayIcon::ShowFrame(int frame)
{
    m_frame = frame;
    m_icon->setIcon(TrayFrame(frame));
}

} // namespace vantrel
