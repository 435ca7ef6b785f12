// The window's long walks, each run on a thread of its own over a main store and a cache that
// the test builds, as the window runs them.
#include "KtoNames.h"
#include "TestStore.h"
#include "WalkJob.h"

#include <gtest/gtest.h>

#include <string>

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

    // Runs the job on its own thread and waits for it, as the window's timer does.
    static void runOnThread(tarnel::WalkJob& job) {
        job.thread = std::thread([&job] { job.run(); });
        job.thread.join();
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
          Case{Kind::Statistics, tarnel::kTabDirectory, u"ServerNeighborhoods"}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        tarnel::WalkJob job;
        job.kind = c.kind;
        job.tab = c.tab;
        job.base = c.base;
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

} // namespace
