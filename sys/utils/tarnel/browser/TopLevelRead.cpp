#include "TopLevelRead.h"

#include "KtoNames.h"
#include "TreeFill.h"

#include <exception>

namespace tarnel {

TopLevelRead::TopLevelRead() {
    try {
        cache_.thread = std::thread(run, std::ref(cache_.level), kto::names::kLocalHostCache,
                                    std::cref(cancel_));
        main_.thread = std::thread(run, std::ref(main_.level), nullptr, std::cref(cancel_));
    } catch (const std::exception&) {
        // No thread to be had: a level not read here is read by the window, as without this.
        cancel_ = true;
    }
}

TopLevelRead::~TopLevelRead() {
    cancel_ = true;
    for (Read* read : {&main_, &cache_}) {
        if (read->thread.joinable()) {
            read->thread.join();
        }
    }
}

TopLevelRead::Level TopLevelRead::take(bool cache) {
    Read& read = cache ? cache_ : main_;
    if (read.thread.joinable()) {
        read.thread.join();
    } else {
        read.level.connected = false; // never read: the window reads it
    }
    Level taken = std::move(read.level);
    read.level = Level();
    return taken;
}

void TopLevelRead::run(Level& level, const char16_t* source,
                       const std::atomic<bool>& cancel) noexcept {
    KTO_PS_Directory directory;
    try {
        level.connected = directory.OpenDataSource(source, 0, 0) >= 0;
        if (!level.connected) {
            return;
        }
        FillContext context{directory};
        context.cancel = &cancel;
        level.added = FillTree(level.tree->root(), u"", *level.tree, context);
        level.failure = context.failure;
        // Cut short, it is read whole by the window instead.
        level.connected = !context.cancelled();
    } catch (...) {
        level.connected = false; // out of memory, say: the window reads it itself, and says so
    }
    directory.CloseDataSource();
}

} // namespace tarnel
