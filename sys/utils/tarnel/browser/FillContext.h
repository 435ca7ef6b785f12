// What every fill of a tree or a list works with: the connection it searches, the search option
// it passes on, the hooks to the person, and the last record it made.
#pragma once

#include "BrowserHooks.h"
#include "Directory.h"
#include "NodeRecord.h"

#include <atomic>
#include <cstdint>

namespace tarnel {

struct FillContext {
    KTO_DIR_ServiceInterface& directory;
    // Passed to each search, and kept by each entry's record for the fill below it.
    std::uint32_t searchOption = 1;
    const BrowserHooks* hooks = nullptr;
    NodeRecord* lastRecord = nullptr; // the most recent record made; not owned
    // The first search that failed below the level a fill began with: the pane it filled is
    // incomplete. KTO_OK while every level read whole.
    KTO_STATUS failure = KTO_OK;
    // A fill on a thread of its own: asked to stop before each entry, and told how many entries
    // it read. Null for the window's own fills.
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<std::uint64_t>* entriesRead = nullptr;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    void noteFailure(KTO_STATUS status) {
        if (failure == KTO_OK) {
            failure = status;
        }
    }
};

} // namespace tarnel
