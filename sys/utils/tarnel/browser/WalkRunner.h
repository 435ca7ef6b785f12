// The window's one long walk at a time: its job and thread, its cancel, and the hand-over of
// what it read to the window thread.
#pragma once

#include "WalkJob.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnel {

// Completion is handed over, never polled for: when the job's thread has read all it will, it
// passes a call to `post`, which must carry it to the window thread (the view binds it to
// CallAfter); that call joins the thread and gives the job to the walk's `Finish`. Everything
// but `post` is called on the window thread only.
class WalkRunner {
public:
    using Post = std::function<void(std::function<void()>)>;
    using Finish = std::function<void(std::unique_ptr<WalkJob>)>;

    explicit WalkRunner(Post post);
    // Lets a walk that runs go; its finish is not called.
    ~WalkRunner();
    WalkRunner(const WalkRunner&) = delete;
    WalkRunner& operator=(const WalkRunner&) = delete;

    bool running() const noexcept { return job_ != nullptr; }
    // The walk that runs, for its kind and progress; null when none does.
    const WalkJob* current() const noexcept { return job_.get(); }

    // Starts `job` on a thread of its own, unless a walk runs: then nothing starts and the
    // answer is false. `finish` gets the job once it has ended, cancelled or not.
    bool start(std::unique_ptr<WalkJob> job, Finish finish);
    // Asks the walk to stop; its finish still comes.
    void cancel() noexcept;
    // Waits for the walk that runs and finishes it now, before anything else happens in the
    // window; the call it posted then finds nothing to do.
    void finishNow();
    // Tells the walk that runs to stop and lets it end on its own thread, without waiting for it
    // and without finishing it: for a window that goes away.
    void letGo();

private:
    // What the walk's thread shares with the runner: whether it may still post its end, which
    // a runner that let it go (and may be gone) forbids.
    struct Hand {
        std::mutex lock;
        bool letGo = false;
        Post post;
    };

    void finished(unsigned generation);

    std::shared_ptr<Hand> hand_;
    std::unique_ptr<WalkJob> job_;
    Finish finish_;
    std::thread thread_;
    unsigned generation_ = 0; // which walk a posted call is for
    // Whether the runner still lives, for a posted call that arrives after it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A walk let go by its window, told to stop and left to end on its own thread, so that closing
// the window never waits on a read already under way (one level, one entry). The program waits
// for such walks only at its end, when no window is left to stop answering.
void LetWalkEnd(std::unique_ptr<WalkJob> job, std::thread thread);
// How many walks let go are still ending.
std::size_t WalksStillEnding();
// Waits for every walk let go to end.
void WaitForEndingWalks();

} // namespace tarnel
