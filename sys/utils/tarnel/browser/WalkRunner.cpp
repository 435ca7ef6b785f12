/*
 * Runs one job at a time on its own thread, and keeps the threads of abandoned walks until they
 * are joined. A started walk ends in one of two ways: its posted call or finishNow joins the
 * thread and hands the job to `finish`, or letGo moves job and thread to a process-wide list.
 * Either way the job must outlive its thread, which works on it through a bare pointer.
 */
#include "WalkRunner.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tarnel {

namespace {

struct EndingWalk {
    std::unique_ptr<WalkJob> job;
    std::thread thread;
};

struct EndingWalks {
    std::mutex lock;
    std::vector<EndingWalk> walks;

    // Joins those whose run is over, which returns at once; the lock is held.
    void reap() {
        const auto ended = std::stable_partition(walks.begin(), walks.end(), [](const auto& walk) {
            return !walk.job->done.load(std::memory_order_acquire);
        });
        // The join must come before the erase, since destroying a joinable thread calls
        // std::terminate and the thread uses the job.
        for (auto walk = ended; walk != walks.end(); ++walk) {
            walk->thread.join();
        }
        walks.erase(ended, walks.end());
    }
};

EndingWalks& endingWalks() {
    // WaitForEndingWalks must empty this list before statics are destroyed, or a thread still
    // joinable would end the program through std::terminate.
    static EndingWalks walks;
    return walks;
}

} // namespace

void LetWalkEnd(std::unique_ptr<WalkJob> job, std::thread thread) {
    if (!job || !thread.joinable()) {
        return;
    }
    job->cancel.store(true, std::memory_order_relaxed);
    EndingWalks& ending = endingWalks();
    const std::lock_guard<std::mutex> hold(ending.lock);
    ending.reap();
    ending.walks.push_back({std::move(job), std::move(thread)});
}

std::size_t WalksStillEnding() {
    EndingWalks& ending = endingWalks();
    const std::lock_guard<std::mutex> hold(ending.lock);
    ending.reap();
    return ending.walks.size();
}

void WaitForEndingWalks() {
    std::vector<EndingWalk> walks;
    {
        EndingWalks& ending = endingWalks();
        const std::lock_guard<std::mutex> hold(ending.lock);
        // Taken out under the lock but joined outside it, so other callers are not held up; walks
        // let go after this swap are not waited for.
        walks.swap(ending.walks);
    }
    for (EndingWalk& walk : walks) {
        walk.thread.join();
    }
}

WalkRunner::WalkRunner(Post post) : hand_(std::make_shared<Hand>()) {
    hand_->post = std::move(post);
}

WalkRunner::~WalkRunner() {
    *alive_ = false;
    letGo();
}

bool WalkRunner::start(std::unique_ptr<WalkJob> job, Finish finish) {
    if (job_ || !job) {
        return false;
    }
    job_ = std::move(job);
    finish_ = std::move(finish);
    // If finishNow ends walk 1 and walk 2 starts before walk 1's posted call arrives, 1 differs
    // from 2 and finished() ignores the call.
    const unsigned generation = ++generation_;
    WalkJob* running = job_.get();
    // A hand of its own: one that was let go keeps its thread from posting for good.
    auto hand = std::make_shared<Hand>();
    hand->post = hand_->post;
    hand_ = std::move(hand);
    thread_ = std::thread([this, running, generation, alive = alive_, hand = hand_] {
        running->run();
        // Held across the post, so letGo either comes first and prevents it or waits until it is
        // made. `post` must only queue the call: run here, it would have the thread join itself.
        const std::lock_guard<std::mutex> held(hand->lock);
        if (hand->letGo) {
            return; // nobody waits for it, and the runner may be gone
        }
        // `this` is reached only on the window thread, and only while it lives.
        hand->post([this, generation, alive] {
            if (*alive) {
                finished(generation);
            }
        });
    });
    return true;
}

void WalkRunner::cancel() noexcept {
    if (job_) {
        job_->cancel.store(true, std::memory_order_relaxed);
    }
}

void WalkRunner::finished(unsigned generation) {
    if (generation == generation_ && job_) {
        finishNow();
    }
}

void WalkRunner::finishNow() {
    if (!job_) {
        return;
    }
    thread_.join();
    // Moved out before `finish` is called, so the runner is idle by then and `finish` may start
    // the next walk.
    std::unique_ptr<WalkJob> job = std::move(job_);
    Finish finish = std::move(finish_);
    finish_ = nullptr;
    if (finish) {
        finish(std::move(job));
    }
}

void WalkRunner::letGo() {
    if (!job_) {
        return;
    }
    {
        const std::lock_guard<std::mutex> held(hand_->lock);
        hand_->letGo = true;
    }
    LetWalkEnd(std::move(job_), std::move(thread_));
    finish_ = nullptr;
}

} // namespace tarnel
