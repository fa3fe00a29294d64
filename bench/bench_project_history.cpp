// Undo and redo on a long show: a show of 2,000 pictures, 1,000 steps of edits, then all of
// them undone and redone. `/usr/bin/time -v` gives the memory the history takes.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "project/picture_times.h"
#include "project/project.h"
#include "project/transition_assignment.h"

namespace {

using namespace lumetta;

constexpr int kPictures = 2000;
constexpr int kSteps = 1000;

ProjectData longShow()
{
    ProjectData data;
    for (int i = 0; i < kPictures; ++i) {
        PictureEntry entry;
        entry.path = QStringLiteral("/photos/holiday/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        entry.style = i % 150;
        entry.infoLabel = QStringLiteral("4000x3000x24b");
        data.pictures.append(entry);
    }
    return data;
}

enum class Edit
{
    TimeToAll,  // "Apply to all": every picture changes in every step
    OnePicture, // one picture's time, a move or a style
};

void makeSteps(Project& project, Edit edit)
{
    QList<int> all;
    for (int i = 0; i < kPictures; ++i)
        all.append(i);
    for (int step = 0; step < kSteps; ++step) {
        if (edit == Edit::TimeToAll) {
            (void)setPictureTime(project, PictureTime::Transition, 1 + step % 7, all);
        } else if (step % 3 == 0) {
            project.setIntervalSeconds(step % kPictures, 10 + step % 5);
        } else if (step % 3 == 1) {
            project.movePicture(step % kPictures, (step * 7) % kPictures);
        } else {
            assignStyle(project, step % 150, {step % kPictures});
        }
    }
}

void BM_UndoAndRedoThousandSteps(benchmark::State& state)
{
    const auto edit = static_cast<Edit>(state.range(0));
    Project project;
    project.replaceData(longShow());
    makeSteps(project, edit);
    const ProjectData edited = project.snapshot();
    for (auto _ : state) {
        while (project.canUndo())
            project.undo();
        while (project.canRedo())
            project.redo();
    }
    if (project.data() != edited)
        state.SkipWithError("redo did not give back the edited show");
    // Seconds per step undone or redone.
    state.counters["s_per_step"] =
        benchmark::Counter(2.0 * kSteps * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UndoAndRedoThousandSteps)
    ->Arg(static_cast<int>(Edit::TimeToAll))
    ->Arg(static_cast<int>(Edit::OnePicture))
    ->Unit(benchmark::kMillisecond);

// Making the steps: what each edit costs with the history kept.
void BM_MakeThousandSteps(benchmark::State& state)
{
    const auto edit = static_cast<Edit>(state.range(0));
    for (auto _ : state) {
        Project project;
        project.replaceData(longShow());
        makeSteps(project, edit);
    }
}
BENCHMARK(BM_MakeThousandSteps)
    ->Arg(static_cast<int>(Edit::TimeToAll))
    ->Arg(static_cast<int>(Edit::OnePicture))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
