// The desktop program: reads the settings, creates the main window with its docked tool
// windows, runs the start-up checks and opens a project named on the command line.

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QStringList>

#include "app/conversion_run.h"
#include "app/main_window.h"
#include "app/program_folder.h"
#include "app/startup_settings.h"
#include "base/settings_store.h"
#include "gui_support/sound_player.h"
#include "gui_support/user_dialogs.h"
#include "media/library_log.h"
#include "project/project.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // FFmpeg's own lines never reach the terminal; what matters comes back in the messages.
    lumetta::installLibraryLog();
    QApplication::setApplicationName(QStringLiteral("Lumetta"));
    QApplication::setApplicationVersion(QStringLiteral("5.0"));
    QApplication::setDesktopFileName(QStringLiteral("lumetta"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lumetta/lumetta.svg")));
    // Without a desktop session Qt knows no icon theme; the freedesktop default has the icons.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor")
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

    // The settings are shared with the maker's authoring program.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                    lumetta::settingsStoreOrganisation(), lumetta::settingsStoreApplication());

    lumetta::QtUserDialogs dialogs;
    lumetta::QtSoundPlayer soundPlayer;
    lumetta::Project project;
    // Counting the play time of a huge music file takes seconds: the window stays responsive.
    project.setPlayTimeCounting(lumetta::PlayTimeCounting::InBackground);
    lumetta::MainWindowEnvironment environment;
    environment.dialogs = &dialogs;
    environment.soundPlayer = &soundPlayer;
    environment.programFolder = lumetta::findProgramFolder(QApplication::applicationDirPath());
    environment.settings = lumetta::readStartupSettings(store);
    environment.settingsStore = &store;

    lumetta::MainWindow window(project, environment);
    lumetta::ConversionRun conversionRun(window, dialogs);
    window.checkGraphicsLibrary();
    window.show();
    QApplication::processEvents();
    window.startColorDepthCheck();

    // A project given by the desktop ("Open with Lumetta") or on the command line.
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(QLatin1Char('-')))
            continue;
        window.openProjectFile(QFileInfo(arguments.at(i)).absoluteFilePath());
        break;
    }
    return QApplication::exec();
}
