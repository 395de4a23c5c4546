/*
 * Maps each RunErrorCode to the German text the windows show and to the English message that
 * RunError carries as its what() string. The English texts are wrapped in N_ for the runner's
 * catalog.
 */
#include "bench/RunError.h"

#include "zandrel/Language.h"

namespace zandrel::bench {

std::string_view GermanText(RunErrorCode code) {
    switch (code) {
        case RunErrorCode::TypeMismatch: return "Typen unverträglich";
        case RunErrorCode::Overflow: return "Überlauf";
        case RunErrorCode::SubscriptOutOfRange: return "Index außerhalb des gültigen Bereichs";
        case RunErrorCode::OutOfMemory: return "Nicht genügend Speicher";
        case RunErrorCode::DivisionByZero: return "Division durch Null";
    }
    // Reached only for a value outside the five enumerators.
    return "Unbekannter Fehler";
}

std::string_view EnglishText(RunErrorCode code) {
    switch (code) {
        // Marked for the runner's catalog, which words them in German where asked.
        case RunErrorCode::TypeMismatch: return N_("type mismatch: the bound is not a number");
        case RunErrorCode::Overflow: return N_("overflow: the number is outside the signed 32-bit range");
        case RunErrorCode::SubscriptOutOfRange: return N_("subscript out of range: the bound is below -1");
        case RunErrorCode::OutOfMemory: return N_("out of memory");
        case RunErrorCode::DivisionByZero: return N_("division by zero");
    }
    // The same fallback for English, also marked for the catalog.
    return N_("unknown error");
}

}  // namespace zandrel::bench
