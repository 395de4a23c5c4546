/*
 * Holds the process-wide count of running jobs, which Start raises and each job's thread lowers
 * when it ends.
 */
#include "BackgroundJob.h"

namespace zandrel::vergleich {

namespace detail {
std::atomic<int>& RunningJobCount() {
    static std::atomic<int> running{0};
    return running;
}
}  // namespace detail

int RunningJobs() { return detail::RunningJobCount().load(); }

}  // namespace zandrel::vergleich
