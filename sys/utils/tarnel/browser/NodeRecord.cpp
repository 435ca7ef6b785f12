#include "NodeRecord.h"

#include "TextWriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TARNEL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define TARNEL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define TARNEL_POISON(address, size) static_cast<void>(0)
#define TARNEL_UNPOISON(address, size) static_cast<void>(0)
#endif

namespace tarnel {
namespace {

constexpr std::size_t kBlockSize = std::size_t{2} << 20;

struct FreeBlock {
    void operator()(unsigned char* block) const noexcept {
        TARNEL_UNPOISON(block, kBlockSize);
        std::free(block);
    }
};
using Block = std::unique_ptr<unsigned char, FreeBlock>;

Block newBlock() {
    Block block(static_cast<unsigned char*>(std::malloc(kBlockSize)));
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

// Makes the next block ready on a thread of its own while the current one fills: a wide level
// takes hundreds of blocks in a row, and the first touch of each of their pages (the system
// finding and clearing it) costs a fill as much as a quarter of its time.
class BlockMaker {
public:
    // A block whose pages are in place, when one is ready; else one made here.
    Block take() {
        Block block;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            startOnce();
            block = std::move(ready_);
            wanted_ = true;
        }
        wake_.notify_one();
        return block ? std::move(block) : newBlock();
    }

    // The ready block goes back too, once a pool has no record out, and so does one being made.
    void dropReady() noexcept {
        const std::lock_guard<std::mutex> lock(mutex_);
        ready_.reset();
        wanted_ = false;
        ++drops_;
    }

private:
    void startOnce() noexcept {
        if (started_) {
            return;
        }
        started_ = true;
        try {
            std::thread([this] { run(); }).detach(); // as long as the process: the pool is
        } catch (const std::exception&) {
            // no thread to be had: blocks are made as they are needed
        }
    }

    void run() noexcept {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return wanted_ && !ready_; });
            wanted_ = false;
            const std::uint64_t drops = drops_;
            lock.unlock();
            Block block;
            try {
                block = newBlock();
                constexpr std::size_t kPage = 4096;
                for (std::size_t at = 0; at < kBlockSize; at += kPage) {
                    static_cast<volatile unsigned char*>(block.get())[at] = 0;
                }
            } catch (const std::bad_alloc&) {
                block.reset(); // the pool makes its own, and says when there is none
            }
            lock.lock();
            if (drops == drops_) {
                ready_ = std::move(block);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    Block ready_;
    bool wanted_ = false;
    bool started_ = false;
    std::uint64_t drops_ = 0;
};

// Records in blocks of two megabytes. A freed record is kept for the next; when the last one is
// freed, every block but one goes back at once. Records are made and freed on any thread.
class RecordPool {
public:
    static constexpr std::size_t kPerBlock = kBlockSize / sizeof(NodeRecord);

    void* take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            void* record = free_.back();
            free_.pop_back();
            TARNEL_UNPOISON(record, sizeof(NodeRecord));
            ++live_;
            return record;
        }
        if (unused_ == 0) {
            grow();
        }
        void* record = next_;
        next_ += sizeof(NodeRecord);
        --unused_;
        ++live_;
        return record;
    }

    void give(void* record) noexcept {
        const std::lock_guard<std::mutex> lock(mutex_);
#if defined(__SANITIZE_ADDRESS__)
        // A record freed twice is poisoned already: this read makes AddressSanitizer say so.
        static_cast<void>(*static_cast<volatile unsigned char*>(record));
#endif
        TARNEL_POISON(record, sizeof(NodeRecord));
        // Kept aside, not linked through the record: freeing a tree's records then writes into
        // none of them.
        free_.push_back(record); // never grows here: grow() made room for every record
        if (--live_ == 0) {
            releaseAllButOne();
        }
    }

private:
    void grow() {
        blocks_.reserve(blocks_.size() + 1);
        free_.reserve((blocks_.size() + 1) * kPerBlock);
        // The first block of a pool is made here; from the second on, a fill is a wide one.
        Block block = blocks_.empty() ? newBlock() : maker_.take();
        next_ = block.get();
        unused_ = kPerBlock;
        blocks_.push_back(std::move(block));
    }

    void releaseAllButOne() noexcept {
        maker_.dropReady();
        if (blocks_.empty()) {
            return;
        }
        Block kept = std::move(blocks_.back());
        blocks_.clear();
        TARNEL_UNPOISON(kept.get(), kBlockSize);
        next_ = kept.get();
        unused_ = kPerBlock;
        free_.clear();
        blocks_.push_back(std::move(kept)); // the reserve made room for it
    }

    std::mutex mutex_;
    std::vector<Block> blocks_;
    unsigned char* next_ = nullptr; // the first never-used record of the last block
    std::size_t unused_ = 0;
    std::vector<void*> free_; // room for every record of every block
    std::size_t live_ = 0;
    BlockMaker maker_;
};

static_assert(alignof(NodeRecord) <= alignof(std::max_align_t));

// Never destroyed: a record may outlive every other static object.
RecordPool& pool() {
    static RecordPool* const instance = new RecordPool();
    return *instance;
}

} // namespace

void* NodeRecord::operator new(std::size_t size) {
    return size == sizeof(NodeRecord) ? pool().take() : ::operator new(size);
}

void NodeRecord::operator delete(void* record, std::size_t size) noexcept {
    if (record == nullptr) {
        return;
    }
    if (size == sizeof(NodeRecord)) {
        pool().give(record);
    } else {
        ::operator delete(record);
    }
}

void NodeRecord::setPath(std::u16string_view dn) {
    const std::size_t taken = unitsThatFit(dn, kPathCapacity - 1);
    std::copy_n(dn.data(), taken, path);
    path[taken] = 0;
    if (taken < dn.size()) {
        longDn.assign(dn);
    } else {
        longDn.clear();
    }
}

std::u16string_view NodeRecord::pathView() const noexcept {
    return path;
}

std::u16string_view NodeRecord::dn() const noexcept {
    return longDn.empty() ? pathView() : std::u16string_view(longDn);
}

} // namespace tarnel
