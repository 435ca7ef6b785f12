// One generated store, and its cache, in files and on the PostgreSQL server: tarnel-dump prints
// every pane of them alike from either backend.
#include "PgTestServer.h"
#include "ShuffledStore.h"
#include "TestStore.h"
#include "TwoBackends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using kto::testing::LocationSources;
using kto::testing::ShuffledShape;
using kto::testing::ShuffledStore;
using kto::testing::TempDir;

namespace {

using Result = kto::testing::ProcessResult;

// An environment variable set for the object's life, for this process and what it starts.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* previous = std::getenv(name)) {
            previous_ = previous;
            hadPrevious_ = true;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (hadPrevious_) {
            ::setenv(name_, previous_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string previous_;
    bool hadPrevious_ = false;
};

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Where two outputs part: the line number and both lines, so a failure fits on a screen.
std::string whereTheyPart(const std::string& file, const std::string& server) {
    std::size_t line = 1;
    std::size_t start = 0;
    const std::size_t common = std::min(file.size(), server.size());
    for (std::size_t i = 0; i < common && file[i] == server[i]; ++i) {
        if (file[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    const auto lineAt = [start](const std::string& text) {
        return text.substr(start, text.find('\n', start) - start);
    };
    return "line " + std::to_string(line) + "\n  file:   " + lineAt(file) +
           "\n  server: " + lineAt(server) + "\n(file " + std::to_string(file.size()) +
           " bytes, server " + std::to_string(server.size()) + ")";
}

TEST(PostgresParity, EveryPaneOfAShuffledStoreReadsFromTheServerAsFromItsFile) {
    KTO_REQUIRE_POSTGRES();
    // The server's reads in batches far below the store's wide levels (48 entries), so that
    // every one of them takes several statements.
    const ScopedVariable limits("KTO_PG_READ_LIMITS", "parents=3,rows=12,ids=10,fetch=24");
    ShuffledShape shape;
    shape.seed = 20'261;
    shape.entries = 1000;
    shape.wide = 48;
    shape.chain = 16;
    const ShuffledStore mainStore(shape);
    shape.cache = true;
    const ShuffledStore cacheStore(shape);
    kto::testing::TwoBackendStore main;
    kto::testing::TwoBackendStore cache;
    main.writeWith([&](auto& writer) { mainStore.writeTo(writer); });
    cache.writeWith([&](auto& writer) { cacheStore.writeTo(writer); });

    // A subtree below a name that needs escaping, resolved name by name.
    std::string oddBase;
    const auto& entries = mainStore.entries();
    for (std::size_t i = 0; i < entries.size() && oddBase.empty(); ++i) {
        const std::size_t parent = entries[i].parent;
        if (parent != ShuffledStore::kTop &&
            entries[parent].name.find_first_of("/\\") != std::string::npos) {
            oddBase = mainStore.dn(parent);
        }
    }
    ASSERT_FALSE(oddBase.empty());

    struct Pane {
        std::string arguments;
        std::size_t lines; // at least
    };
    const Pane panes[] = {
        {"--pane directory --depth 40", 3000},
        {"--pane lhc --depth 40", 3000},
        {"--pane contextids", 60},
        {"--pane uids", 400},
        {"--pane compare", 30},
        {"--stats", 30},
        {"--pane directory --depth 40 --base " + shellQuoted(oddBase), 10},
    };
    TempDir fileSources;
    TempDir serverSources;
    for (const Pane& pane : panes) {
        Result fromFile;
        {
            const LocationSources sources(fileSources, main.fileLocation(), cache.fileLocation());
            fromFile = kto::testing::runProgram(TARNEL_DUMP_EXE, pane.arguments, "2>&1");
        }
        Result fromServer;
        {
            const LocationSources sources(serverSources, main.serverLocation(),
                                          cache.serverLocation());
            fromServer = kto::testing::runProgram(TARNEL_DUMP_EXE, pane.arguments, "2>&1");
        }
        EXPECT_EQ(fromFile.status, 0) << pane.arguments << "\n" << fromFile.out.substr(0, 500);
        EXPECT_GE(
            static_cast<std::size_t>(std::count(fromFile.out.begin(), fromFile.out.end(), '\n')),
            pane.lines)
            << pane.arguments;
        EXPECT_EQ(fromServer.status, fromFile.status) << pane.arguments;
        EXPECT_TRUE(fromServer.out == fromFile.out)
            << pane.arguments << ": " << whereTheyPart(fromFile.out, fromServer.out);
    }
}

} // namespace
