#include "media/audio/ZuvballAudioOutput.h"

#include "media/audio/ZuvballMixer.h"
#include "media/audio/ZuvballSoundDevice.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(soundLog, "twinkell.sound")

// Where the sound library is looked for: in the library folder beside the program's. A program of the build
// (the application, a test, a tool) also finds it where the build put it; an installed one never looks into a
// build folder.
QStringList soundLibraryCandidates()
{
    const QFileInfo program(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    QStringList paths{program.dir().filePath(
        QStringLiteral(TWINKELL_SOUND_LIBRARY_INSTALLED_DIR "/" TWINKELL_SOUND_LIBRARY_NAME))};
    const QString buildFolder = QDir(QStringLiteral(TWINKELL_BUILD_FOLDER)).canonicalPath();
    if (!buildFolder.isEmpty() && program.filePath().startsWith(buildFolder + u'/'))
        paths << QStringLiteral(TWINKELL_SOUND_LIBRARY_BUILD_PATH);
    return paths;
}

// Loaded once, by the first start or ahead of it on a worker thread, and never unloaded: the audio library
// keeps threads and global state.
ZuvballSoundDeviceFactory soundDeviceFactory()
{
    static const ZuvballSoundDeviceFactory factory = []() -> ZuvballSoundDeviceFactory {
        for (const QString& path : soundLibraryCandidates()) {
            if (!QFileInfo::exists(path))
                continue;
            QLibrary library(path);
            if (auto create = reinterpret_cast<ZuvballSoundDeviceFactory>(
                    library.resolve(zuvballSoundDeviceFactoryName)))
                return create;
            qCWarning(soundLog) << "the sound library could not be loaded:" << library.errorString();
        }
        qCWarning(soundLog) << "no sound library found; the machine stays silent";
        return nullptr;
    }();
    return factory;
}

} // namespace

ZuvballSinkOutput::ZuvballSinkOutput() = default;

ZuvballSinkOutput::~ZuvballSinkOutput() = default;

bool ZuvballSinkOutput::start(ZuvballMixer& mixer)
{
    if (!m_device) {
        const ZuvballSoundDeviceFactory create = soundDeviceFactory();
        if (!create)
            return false;
        m_device.reset(create());
    }
    return m_device->start(mixer, ZuvballMixer::defaultFormat(),
                           [&mixer](const ZuvballSampleFormat& format) { mixer.setOutputFormat(format); });
}

void ZuvballSinkOutput::pause()
{
    if (m_device)
        m_device->pause();
}

bool ZuvballSinkOutput::isRunning() const
{
    return m_device && m_device->isRunning();
}

std::function<void()> ZuvballSinkOutput::preparation() const
{
    return [] { soundDeviceFactory(); };
}

bool ZuvballMemoryOutput::start(ZuvballMixer& mixer)
{
    m_mixer = &mixer;
    m_running = true;
    return true;
}

std::vector<float> ZuvballMemoryOutput::pull(qint64 frames)
{
    if (m_running && m_mixer)
        return m_mixer->render(frames);
    return std::vector<float>(static_cast<size_t>(std::max<qint64>(frames, 0)), 0.0f);
}
