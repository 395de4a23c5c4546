/*
 * Makes this build's session from the factory and the other program's as a ProcessSource, both
 * watching the job's cancel token, then runs RunAgainst with them on the job's thread.
 */
#include "AgainstJob.h"

#include <memory>
#include <utility>

namespace zandrel::vergleich {

AgainstJob::AgainstJob(const SourceFactory& self, engine::MeasuringProgram other,
                       std::vector<const engine::StepDef*> steps, engine::AgainstSettings settings,
                       bench::NumberFormat format) {
    std::shared_ptr<engine::SessionSource> mine = self(steps, settings.bound, format, &Token());
    std::shared_ptr<engine::SessionSource> theirs =
        std::make_shared<engine::ProcessSource>(std::move(other), steps, settings.bound, format, &Token());
    // The lambda owns both sources, so they live as long as the work stored in the job's shared
    // state.
    Start([mine = std::move(mine), theirs = std::move(theirs), steps = std::move(steps),
           settings = std::move(settings)](const Publish& publish, engine::CancelToken& cancel) {
        return engine::RunAgainst(*mine, *theirs, steps, settings, publish, &cancel);
    });
}

}  // namespace zandrel::vergleich
