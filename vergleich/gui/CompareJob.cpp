/*
 * Runs one comparison on a background thread. The constructor builds the session source from the
 * factory on the calling thread and passes it the job's own cancel token. It calls RecallMachine
 * on the settings, then hands RunCompare to the job's thread. On that thread the result's machine
 * is remembered and its history kept before the result is returned.
 */
#include "CompareJob.h"

#include <utility>

#include "engine/Context.h"
#include "engine/StepHistory.h"

namespace zandrel::vergleich {

SourceFactory MeasuringProcesses() {
    return [](const std::vector<const engine::StepDef*>& steps, const std::string& boundText,
              const bench::NumberFormat& format, const engine::CancelToken* cancel) {
        return std::make_unique<engine::ProcessSource>(engine::MeasuringProgram::Self(), steps, boundText,
                                                       format, cancel);
    };
}

CompareJob::CompareJob(const SourceFactory& factory, std::vector<const engine::StepDef*> steps,
                       engine::CompareSettings settings, bench::NumberFormat format)
    : BackgroundJob(kSnapshotEvery) {
    std::shared_ptr<engine::SessionSource> source = factory(steps, settings.bound, format, &Token());
    engine::RecallMachine(settings);
    Start([source = std::move(source), steps = std::move(steps), settings = std::move(settings),
           format = std::move(format)](const Publish& publish, engine::CancelToken& cancel) {
        engine::CompareResult result = engine::RunCompare(*source, steps, settings, format, publish, &cancel);
        engine::RememberMachine(result);
        // KeepHistory always runs. Its problem is recorded only when RunCompare reported none, so
        // an earlier memory problem is never overwritten.
        if (const auto problem = engine::KeepHistory(result); result.memoryProblem == engine::CacheProblem::None) {
            result.memoryProblem = problem;
        }
        return result;
    });
}

}  // namespace zandrel::vergleich
