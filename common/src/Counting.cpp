/*
 * Gives every caller one shared set of operation counts, made on first use.
 */
#include "zandrel/Counting.h"

namespace zandrel::counting {

OperationCounts& Active() {
    static OperationCounts counts;
    return counts;
}

}  // namespace zandrel::counting
