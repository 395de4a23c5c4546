/*
 * Maps an engine failure kind to the program's exit code, and picks the more serious of two codes
 * by a fixed rank, so callers can fold many results into one answer.
 */
#include "ExitCode.h"

namespace zandrel::cli {

int ExitCodeOf(engine::FailureKind kind) {
    switch (kind) {
        case engine::FailureKind::BoundRefused: return kExitRefused;
        case engine::FailureKind::OutOfMemory: return kExitOutOfMemory;
        case engine::FailureKind::Lost: return kExitOutOfMemory;
    }
    // Reached only for a kind value outside the listed cases.
    return kExitRefused;
}

int ExitCodeOf(const std::optional<engine::Failure>& failure) {
    return failure ? ExitCodeOf(failure->kind) : kExitOk;
}

int WorseExit(int a, int b) {
    const auto rank = [](int code) {
        switch (code) {
            case kExitOk: return 0;
            case kExitUndecided: return 1;
            case kExitDiffers: return 2;
            case kExitRefused: return 3;
            case kExitOutOfMemory: return 4;
            case kExitInterrupted: return 6;
            default: return 5;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

}  // namespace zandrel::cli
