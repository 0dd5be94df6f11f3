/*
 * Maps each Sound to a file in the program folder's sounds folder and, if that file exists, hands
 * its path to m_play. With the one-argument constructor, m_play calls PlayThroughDesktop, which
 * creates the libcanberra context at the first sound, labels it with the application's name, id
 * and icon, and starts playback. With the two-argument constructor, any PlayFile is used instead
 * and no context is ever created. The destructor destroys the context only if one exists.
 */
#include "ui/eventsoundplayer.h"

#include "base/soundsynth.h"

#include <QFile>
#include <QFileInfo>

#include <canberra.h>

namespace vantrel {

EventSoundPlayer::EventSoundPlayer(ProgramFolder folder)
    : m_folder(std::move(folder)), m_play([this](const QString& path) { PlayThroughDesktop(path); })
{
}

EventSoundPlayer::EventSoundPlayer(ProgramFolder folder, PlayFile play)
    : m_folder(std::move(folder)), m_play(std::move(play))
{
}

EventSoundPlayer::~EventSoundPlayer()
{
    if (m_context)
        ca_context_destroy(m_context);
}

void EventSoundPlayer::Play(Sound sound)
{
    // The path is the sounds folder, a slash, then the file name soundsynth gives for this sound.
    const QString file = m_folder.soundsFolder() + QLatin1Char('/') + soundsynth::FileName(sound);
    // isFile is false both for a missing path and for a directory, and in either case m_play is
    // not called.
    if (QFileInfo(file).isFile())
        m_play(file);
}

void EventSoundPlayer::PlayThroughDesktop(const QString& path)
{
    if (!m_context) {
        if (ca_context_create(&m_context) != CA_SUCCESS) {
            // Reset to null so the next sound tries to create the context again and the destructor
            // has nothing to destroy.
            m_context = nullptr;
            return;
        }
        // libcanberra property lists are variadic key and value pairs ended by nullptr.
        ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Vantrel",
                                CA_PROP_APPLICATION_ID, "vantrel", CA_PROP_APPLICATION_ICON_NAME,
                                "vantrel", nullptr);
    }
    // Asynchronous: the sound service (or libcanberra's own thread) plays it; an error
    // means no sound, and nothing else.
    const QByteArray name = QFile::encodeName(path);
    // Id 0 groups nothing; the encoded name lives until the end of this function, past the call
    // that reads it.
    ca_context_play(m_context, 0, CA_PROP_MEDIA_FILENAME, name.constData(), CA_PROP_MEDIA_ROLE,
                    "event", CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
}

} // namespace vantrel
