#include "PendingNames.h"

#include <atomic>
#include <cstddef>

namespace platform {
namespace {

// A slot holds a name for as long as it is set, and the name lives at least that long.
constexpr std::size_t kPendingSlots = 64;
std::atomic<const NativeChar*> pendingNames[kPendingSlots];

} // namespace

void removePendingNames(void (*remove)(const NativeChar*)) noexcept {
    for (std::atomic<const NativeChar*>& slot : pendingNames) {
        if (const NativeChar* name = slot.load()) {
            remove(name);
        }
    }
}

void RemovedIfEnded::hold(const NativeChar* name) {
    release();
    watchEndingSignals();
    for (std::atomic<const NativeChar*>& slot : pendingNames) {
        const NativeChar* expected = nullptr;
        if (slot.compare_exchange_strong(expected, name)) {
            slot_ = &slot;
            return;
        }
    }
}

void RemovedIfEnded::release() noexcept {
    if (slot_ != nullptr) {
        static_cast<std::atomic<const NativeChar*>*>(slot_)->store(nullptr);
        slot_ = nullptr;
    }
}

} // namespace platform
