// The sound plug-in: PlaySound's backend over Qt Multimedia, loaded by the window layer
// with the first sound so that a process that plays none never maps Qt Multimedia.

#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include "mfc/desktop.h"

namespace vl::mfc::desktop {

namespace {

class QtSound final : public SoundBackend {
public:
    bool Play(const std::string& path, bool loop, std::function<void(bool)> ended) override
    {
        // Only one sound plays at a time. The replaced sound's ended callback is never called,
        // because both handlers below compare their effect with m_effect first.
        Stop();
        auto* effect = new QSoundEffect();
        m_effect = effect;
        // A change to not playing counts as the end only after playing has been seen. The flag is
        // shared because the handler holds its captures by copy.
        auto started = std::make_shared<bool>(false);
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [this, effect, ended] {
            if (effect->status() == QSoundEffect::Error && m_effect == effect) {
                qWarning("window layer: the sound could not be played (no audio device, or not a WAV it reads)");
                Finish(effect, ended, false);
            }
        });
        QObject::connect(effect, &QSoundEffect::playingChanged, effect, [this, effect, ended, started] {
            if (effect->isPlaying())
                *started = true;
            else if (*started && m_effect == effect)
                Finish(effect, ended, true);
        });
        effect->setLoopCount(loop ? QSoundEffect::Infinite : 1);
        effect->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        effect->play();
        // True comes back before the outcome is known; a file or device error reaches the caller
        // later as ended(false).
        return true;
    }

    void Stop() override
    {
        if (QSoundEffect* e = m_effect.data()) {
            // Cleared before stop(), whose playingChanged would otherwise pass the m_effect test
            // and report a natural end.
            m_effect.clear();
            e->stop();
            e->deleteLater();
        }
    }

private:
    void Finish(QSoundEffect* effect, const std::function<void(bool)>& ended, bool ok)
    {
        // Cleared before ended runs, so that the callback may call Play again. Deletion is
        // deferred because the effect is still emitting the signal that led here.
        m_effect.clear();
        effect->deleteLater();
        if (ended)
            ended(ok);
    }

    QPointer<QSoundEffect> m_effect;
};

} // namespace

} // namespace vl::mfc::desktop

extern "C" __attribute__((visibility("default"))) vl::mfc::desktop::SoundBackend* vl_mfc_make_sound_backend()
{
    return new vl::mfc::desktop::QtSound();
}
