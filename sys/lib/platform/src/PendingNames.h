// The names RemovedIfEnded holds, for the handler of the ending signals or console events.
#pragma once

#include "EndingSignals.h"

namespace platform {

// Installs the platform's handler, once.
void watchEndingSignals();

// Calls `remove` on every name held now; safe in a signal handler.
void removePendingNames(void (*remove)(const NativeChar*)) noexcept;

} // namespace platform
