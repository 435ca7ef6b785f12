// The top level of both stores, read on threads of their own from the moment the window begins
// to be made: the window's first fill then moves the levels in instead of reading them itself.
#pragma once

#include "Directory.h"
#include "MemoryTreeControl.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

namespace tarnel {

class TopLevelRead {
public:
    struct Level {
        bool connected = false; // the store opened on the reading thread's own connection
        std::unique_ptr<MemoryTreeControl> tree = std::make_unique<MemoryTreeControl>();
        std::size_t added = 0;
        KTO_STATUS failure = KTO_OK;
    };

    TopLevelRead();  // starts both reads
    ~TopLevelRead(); // stops what still reads, waits, and frees what was not taken
    TopLevelRead(const TopLevelRead&) = delete;
    TopLevelRead& operator=(const TopLevelRead&) = delete;

    // Waits for the read of the main store's level or the local host cache's, and hands it over.
    Level take(bool cache);

private:
    struct Read {
        Level level;
        std::thread thread;
    };
    static void run(Level& level, const char16_t* source, const std::atomic<bool>& cancel) noexcept;

    std::atomic<bool> cancel_{false};
    Read main_;
    Read cache_;
};

// Whoever makes windows and can hand the next one the levels read for it (the application).
class TopLevelSource {
public:
    virtual std::unique_ptr<TopLevelRead> takeTopLevelRead() = 0;

protected:
    ~TopLevelSource() = default;
};

} // namespace tarnel
