#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The GStreamer plugins Qt's media player needs to play WAV and MP3 files. The tests see these
// and no others: a desktop has many more (plugins-bad brings a Vulkan device provider and an
// OpenAL sink, libav its decoders, PipeWire a device provider and a sink), and what they keep
// until the end of the process, or the sound devices they open, would make the tests depend on
// which of them a machine has. Without an audio sink among them the player plays into
// autoaudiosink's silent stand-in, in real time, on every machine alike.
const char* const mediaPlugins[] = {
    "libgstcoreelements.so",   "libgstplayback.so",         "libgsttypefindfunctions.so",
    "libgstaudioconvert.so",   "libgstaudioresample.so",    "libgstvolume.so",
    "libgstapp.so",            "libgstvideoconvertscale.so", "libgstautodetect.so",
    "libgstwavparse.so",       "libgstaudioparsers.so",     "libgstmpg123.so",
    "libgstid3demux.so",       "libgstapetag.so",
};

// The folder of the installed GStreamer plugins; empty when none is found.
QString systemPluginFolder()
{
    const QString candidates[] = {
        QStringLiteral("/usr/lib/" LUMETTA_LIBRARY_ARCHITECTURE "/gstreamer-1.0"),
        QStringLiteral("/usr/lib64/gstreamer-1.0"),
        QStringLiteral("/usr/lib/gstreamer-1.0"),
    };
    for (const QString& folder : candidates) {
        if (QFileInfo::exists(folder + QStringLiteral("/libgstcoreelements.so")))
            return folder;
    }
    return {};
}

// Points GStreamer at a folder of links to mediaPlugins, with a registry of its own so that
// the user's registry is neither read nor rewritten, and has Qt use its GStreamer back end.
void limitMediaPlugins(const QTemporaryDir& folder)
{
    const QString system = systemPluginFolder();
    if (system.isEmpty() || !folder.isValid())
        return;
    const QString plugins = folder.filePath(QStringLiteral("gstreamer-plugins"));
    QDir().mkpath(plugins);
    for (const char* plugin : mediaPlugins) {
        const QString name = QString::fromLatin1(plugin);
        if (QFileInfo::exists(system + u'/' + name))
            QFile::link(system + u'/' + name, plugins + u'/' + name);
    }
    qputenv("GST_PLUGIN_SYSTEM_PATH_1_0", QFile::encodeName(plugins));
    qunsetenv("GST_PLUGIN_PATH_1_0");
    qunsetenv("GST_PLUGIN_PATH");
    qputenv("GST_REGISTRY_1_0", QFile::encodeName(folder.filePath(QStringLiteral("registry.bin"))));
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

class QtTestEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        limitMediaPlugins(m_mediaFolder);
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_application.reset(); }

private:
    int m_argc = 1;
    char m_name[18] = "lumetta_tests_app";
    char* m_argv[2] = {m_name, nullptr};
    QTemporaryDir m_mediaFolder;
    std::unique_ptr<QApplication> m_application;
};

// gtest owns the environment and runs it around all tests.
[[maybe_unused]] const ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

} // namespace
