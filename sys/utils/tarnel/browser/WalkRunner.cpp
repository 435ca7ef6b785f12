#include "WalkRunner.h"

#include <utility>

namespace tarnel {

WalkRunner::WalkRunner(Post post) : post_(std::move(post)) {}

WalkRunner::~WalkRunner() {
    *alive_ = false;
    abandon();
}

bool WalkRunner::start(std::unique_ptr<WalkJob> job, Finish finish) {
    if (job_ || !job) {
        return false;
    }
    job_ = std::move(job);
    finish_ = std::move(finish);
    const unsigned generation = ++generation_;
    WalkJob* running = job_.get();
    thread_ = std::thread([this, running, generation, alive = alive_] {
        running->run();
        // `this` is reached only on the window thread, and only while it lives.
        post_([this, generation, alive] {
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
    std::unique_ptr<WalkJob> job = std::move(job_);
    Finish finish = std::move(finish_);
    finish_ = nullptr;
    if (finish) {
        finish(std::move(job));
    }
}

void WalkRunner::abandon() {
    if (!job_) {
        return;
    }
    cancel();
    thread_.join();
    job_.reset();
    finish_ = nullptr;
}

} // namespace tarnel
