// The window's long walks, each run on a thread of its own over a main store and a cache that
// the test builds, as the window runs them.
#include "KtoNames.h"
#include "TestStore.h"
#include "WalkJob.h"
#include "WalkRunner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

class WalkJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const bool isCache : {false, true}) {
            StoreBuilder b(dir / (isCache ? "lhc.db" : "main.db"));
            b.entry("ServerNeighborhoods", "CLASS-Container");
            b.entry("ServerNeighborhoods/North", "CLASS-Container");
            for (int i = 0; i < (isCache ? 2 : 3); ++i) {
                b.entry("ServerNeighborhoods/North/SRV" + std::to_string(i), "CLASS-Server")
                    .u64("ATTRIBUTE-uid", 100 + static_cast<std::uint64_t>(i), 5);
            }
            b.write();
        }
    }

    // Runs the job on a thread of its own and waits for it.
    static void runOnThread(tarnel::WalkJob& job) {
        std::thread thread([&job] { job.run(); });
        thread.join();
        ASSERT_TRUE(job.done.load());
    }

    TempDir dir;
    DataSources sources{dir, dir / "main.db", dir / "lhc.db"};
};

TEST_F(WalkJobTest, EachKindReadsWhatTheWindowPutsIn) {
    using Kind = tarnel::WalkJob::Kind;
    struct Case {
        Kind kind;
        std::int32_t tab;
        std::u16string base;
    };
    for (const Case& c :
         {Case{Kind::List, tarnel::kTabUids, u""}, Case{Kind::Tree, tarnel::kTabLhc, u""},
          Case{Kind::Expansion, tarnel::kTabDirectory, u"ServerNeighborhoods/North"},
          Case{Kind::Compare, tarnel::kTabCompare, u""},
          Case{Kind::Statistics, tarnel::kTabDirectory, u"ServerNeighborhoods"},
          Case{Kind::Search, tarnel::kTabLhc, u"ServerNeighborhoods"}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        tarnel::WalkJob job;
        job.kind = c.kind;
        job.tab = c.tab;
        job.base = c.base;
        if (c.kind == Kind::Search) {
            std::string error;
            job.search = std::make_shared<tarnel::SearchStream>();
            job.search->filter = tarnel::SearchFilter::Parse(u"(name=srv*)", error);
            job.search->request.base = c.base;
            job.search->inCache = true;
        }
        runOnThread(job);
        switch (c.kind) {
        case Kind::List:
            ASSERT_EQ(job.result.end, tarnel::WalkEnd::Whole);
            EXPECT_EQ(job.result.rows.size(), 3u);
            break;
        case Kind::Tree:
            EXPECT_EQ(job.added, 1u);
            EXPECT_EQ(job.failure, KTO_OK);
            EXPECT_EQ(job.level->label(job.level->firstChild(job.level->root()))
                          .rfind(u"ServerNeighborhoods[", 0),
                      0u);
            break;
        case Kind::Expansion:
            EXPECT_EQ(job.added, 3u);
            EXPECT_GT(job.entries.load(), 0u);
            break;
        case Kind::Compare:
            ASSERT_EQ(job.compared.end, tarnel::CompareEnd::Done);
            ASSERT_EQ(job.compared.rows.size(), 1u);
            EXPECT_EQ(job.compared.rows[0].dn, u"ServerNeighborhoods/North/SRV2");
            break;
        case Kind::Statistics:
            EXPECT_EQ(job.stats.entries, 4u);
            EXPECT_EQ(job.stats.depth, 2u);
            break;
        case Kind::Search:
            // Streamed, not kept: the cache's two servers.
            ASSERT_EQ(job.result.end, tarnel::WalkEnd::Whole);
            EXPECT_TRUE(job.result.rows.empty());
            EXPECT_EQ(job.search->take().size(), 2u);
            EXPECT_EQ(job.rows.load(), 2u);
            break;
        }
    }
}

TEST_F(WalkJobTest, AStoppedTreeWalkReadsNothingAndAStoreThatWillNotOpenIsSaid) {
    tarnel::WalkJob stopped;
    stopped.kind = tarnel::WalkJob::Kind::Expansion;
    stopped.base = u"ServerNeighborhoods/North";
    stopped.cancel = true;
    runOnThread(stopped);
    EXPECT_EQ(stopped.level->size(), 0u);

    std::filesystem::remove(dir / "lhc.db");
    tarnel::WalkJob compare;
    compare.kind = tarnel::WalkJob::Kind::Compare;
    runOnThread(compare);
    EXPECT_LT(compare.openFailure, 0);
    EXPECT_TRUE(compare.cacheFailedToOpen);
    EXPECT_TRUE(compare.compared.rows.empty());
}

// The calls a runner posts, kept until the test lets the "window thread" run them.
class PostedCalls {
public:
    tarnel::WalkRunner::Post post() {
        return [this](std::function<void()> call) {
            const std::lock_guard<std::mutex> hold(lock_);
            calls_.push_back(std::move(call));
            posted_.notify_all();
        };
    }
    // Waits for at least `count` calls to have been posted.
    void waitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(lock_);
        posted_.wait(hold, [&] { return calls_.size() >= count; });
    }
    void runAll() {
        std::vector<std::function<void()>> calls;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            calls.swap(calls_);
        }
        for (const auto& call : calls) {
            call();
        }
    }

private:
    std::mutex lock_;
    std::condition_variable posted_;
    std::vector<std::function<void()>> calls_;
};

std::unique_ptr<tarnel::WalkJob> uidsJob() {
    auto job = std::make_unique<tarnel::WalkJob>();
    job->tab = tarnel::kTabUids;
    return job;
}

// One walk at a time; its end reaches the window thread through what it posts, and only then.
TEST_F(WalkJobTest, TheRunnerFinishesAWalkOnTheWindowThreadAndRefusesASecond) {
    PostedCalls posted;
    tarnel::WalkRunner runner(posted.post());
    std::vector<std::size_t> finished;
    const auto finish = [&](std::unique_ptr<tarnel::WalkJob> job) {
        finished.push_back(job->result.rows.size());
    };
    ASSERT_TRUE(runner.start(uidsJob(), finish));
    EXPECT_TRUE(runner.running());
    EXPECT_FALSE(runner.start(uidsJob(), finish)); // refused, and nothing of it starts
    posted.waitFor(1);
    EXPECT_TRUE(runner.running()) << "done on its thread, not yet handed over";
    EXPECT_TRUE(finished.empty());
    posted.runAll();
    EXPECT_FALSE(runner.running());
    EXPECT_EQ(finished, std::vector<std::size_t>{3});
}

// A walk finished at once, or let go, is not finished again by the call it posted, nor is
// the walk started after it; a call that arrives after the runner is gone does nothing.
TEST_F(WalkJobTest, ACallPostedForAWalkAlreadyFinishedOrLetGoDoesNothing) {
    PostedCalls posted;
    int finishes = 0;
    const auto finish = [&](std::unique_ptr<tarnel::WalkJob>) { ++finishes; };
    {
        tarnel::WalkRunner runner(posted.post());
        ASSERT_TRUE(runner.start(uidsJob(), finish));
        runner.finishNow();
        EXPECT_EQ(finishes, 1);
        EXPECT_FALSE(runner.running());

        ASSERT_TRUE(runner.start(uidsJob(), finish));
        posted.waitFor(2);
        runner.letGo(); // stopped and dropped: never finished
        EXPECT_FALSE(runner.running());

        ASSERT_TRUE(runner.start(uidsJob(), finish));
        posted.waitFor(3);
        posted.runAll(); // two stale calls, then the one of this walk
        EXPECT_EQ(finishes, 2);

        ASSERT_TRUE(runner.start(uidsJob(), finish));
        posted.waitFor(1);
    } // gone with a walk still running: let go, never finished
    posted.runAll();
    EXPECT_EQ(finishes, 2);
    tarnel::WaitForEndingWalks();
    EXPECT_EQ(tarnel::WalksStillEnding(), 0u);
}

} // namespace
