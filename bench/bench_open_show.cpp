// Opens a project in the real main window (offscreen) and reports, one "name value" per line:
//   open_ms      from the Open command to the window's first paint of the opened show
//   stall_max_ms the longest the event loop was kept from running while the thumbnail grid was
//                scrolled a page every 50 ms (from the top again at the end) until every
//                thumbnail was made
//   thumbnails_s until every picture's thumbnail was made
// With a second argument it then saves the show there, as the Save command does.
//
// Usage: [BENCH_WINDOW_SIZE=WxH] bench_open_show PROJECT.psp [SAVED.psp]
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include "app/main_window.h"
#include "gui_support/sound_player.h"
#include "gui_support/user_dialogs.h"
#include "project/project.h"
#include "windows/picture_list_model.h"
#include "windows/thumbnail_view.h"

namespace {

class QuietDialogs final : public lumetta::UserDialogs
{
public:
    QStringList chooseFilesToOpen(QWidget*, const QString&, const QString&,
                                  lumetta::FileSelection) override
    {
        return {};
    }
    QString chooseFileToSave(QWidget*, const QString&, const QString&, const QString&,
                             const QString&) override
    {
        return {};
    }
    void showMessage(QWidget*, lumetta::MessageKind, const QString& text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    lumetta::UnsavedChangesChoice askToSaveChanges(QWidget*) override
    {
        return lumetta::UnsavedChangesChoice::Discard;
    }
};

class SilentPlayer final : public lumetta::SoundPlayer
{
public:
    void play(const QString&) override {}
    void stop() override {}
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_open_show PROJECT.psp [SAVED.psp]\n");
        return 2;
    }

    QuietDialogs dialogs;
    SilentPlayer player;
    lumetta::Project project;
    lumetta::MainWindowEnvironment environment;
    environment.dialogs = &dialogs;
    environment.soundPlayer = &player;
    lumetta::MainWindow window(project, environment);
    // BENCH_WINDOW_SIZE=WxH: a large window puts a thousand thumbnails in view at once.
    QSize windowSize(1024, 768);
    const QStringList size = qEnvironmentVariable("BENCH_WINDOW_SIZE").split(u'x');
    if (size.size() == 2)
        windowSize = QSize(size.at(0).toInt(), size.at(1).toInt());
    window.resize(windowSize);
    window.show();
    QApplication::processEvents();

    auto* view = window.findChild<lumetta::ThumbnailView*>();
    if (view == nullptr) {
        std::fprintf(stderr, "bench_open_show: the window has no thumbnail grid\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    window.openProjectFile(arguments.at(1));
    window.repaint();
    view->viewport()->repaint();
    std::printf("open_ms %lld\n", static_cast<long long>(clock.elapsed()));
    std::printf("pictures %d\n", project.pictureCount());

    // The rows whose thumbnail was made (or failed), as the model announces them.
    QSet<int> madeRows;
    QObject::connect(
        view->model(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
            if (!roles.contains(lumetta::PictureListModel::ThumbnailRole))
                return;
            for (int row = first.row(); row <= last.row(); ++row)
                madeRows.insert(row);
        });

    // Scroll down a page every 50 ms, and from the top again at the end, until every thumbnail
    // was made; a 5 ms timer measures how late the loop runs it meanwhile.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 stallMaxMs = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { stallMaxMs = std::max(stallMaxMs, sinceTick.restart()); });
    QElapsedTimer thumbnailsClock;
    thumbnailsClock.start();
    QTimer scroll;
    scroll.setInterval(50);
    QObject::connect(&scroll, &QTimer::timeout, [&] {
        if (madeRows.size() >= project.pictureCount() || thumbnailsClock.elapsed() > 120000) {
            application.quit();
            return;
        }
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->value() < bar->maximum() ? bar->value() + bar->pageStep() : 0);
    });
    tick.start();
    scroll.start();
    sinceTick.restart();
    QApplication::exec();
    std::printf("stall_max_ms %lld\n", static_cast<long long>(stallMaxMs));
    std::printf("thumbnails_s %.1f\n", static_cast<double>(thumbnailsClock.elapsed()) / 1000.0);
    std::printf("thumbnails_made %lld\n", static_cast<long long>(madeRows.size()));

    if (arguments.size() > 2) {
        const lumetta::Result<void> saved = project.save(arguments.at(2));
        if (!saved) {
            std::fprintf(stderr, "%s\n", qPrintable(saved.errorMessage()));
            return 1;
        }
    }
    return 0;
}
