#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bench/NumberFormat.h"
#include "engine/Compare.h"
#include "engine/Instructions.h"

namespace zandrel::vergleich {

/// Counting a finished comparison's instructions under Valgrind
/// (engine::CountInstructions) on a thread of its own: minutes for a long
/// ladder, so the window polls it for the step being counted and can
/// cancel it (the Valgrind run is killed).
class InstructionJob {
public:
    /// `executable` is the program to count (this one, as a counting process).
    InstructionJob(engine::CompareResult result, engine::InstructionSettings settings,
                   bench::NumberFormat format, std::string executable = engine::SelfExecutable());
    /// Cancels and waits for the thread (a Valgrind run is killed within 50 ms).
    ~InstructionJob();
    InstructionJob(const InstructionJob&) = delete;
    InstructionJob& operator=(const InstructionJob&) = delete;

    void Cancel();
    bool Finished() const;
    /// The step being counted (index into the result's steps) and how many
    /// there are; nothing while Valgrind is being calibrated.
    std::optional<std::size_t> Counting() const;
    std::size_t Steps() const;
    /// The result with its counts, once finished.
    std::optional<engine::CompareResult> TakeResult();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace zandrel::vergleich
