// Test fixtures: real store files in a scratch folder, a data-source file pointing at them, a
// first entry to read, and programs run as processes.
#pragma once

#include "KtoDirect.h"
#include "StoreWriter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace kto::testing {

// A fresh folder, removed with everything in it when the fixture ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Builds a store entry by entry; attributes go to the entry added last.
class StoreBuilder {
public:
    explicit StoreBuilder(const std::filesystem::path& file);
    StoreBuilder& entry(const std::string& dn, const std::string& className = "CLASS-Test",
                        std::uint32_t tag = 0, std::uint64_t key = 0);
    StoreBuilder& attribute(const std::string& name, std::uint16_t type,
                            const std::vector<Bytes>& values, std::uint16_t flag = 0);
    StoreBuilder& text(const std::string& name, const std::string& value, std::uint16_t type = 7);
    StoreBuilder& u64(const std::string& name, std::uint64_t value, std::uint16_t type = 5);
    void write();
    StoreWriter& writer() { return *writer_; }

private:
    std::unique_ptr<StoreWriter> writer_;
    std::int64_t last_ = 0;
};

// Kind bits of an entry key: bits 32 to 47.
constexpr std::uint64_t keyOfKind(std::uint16_t kind, std::uint32_t low = 1) {
    return (static_cast<std::uint64_t>(kind) << 32) | low;
}

// Writes a data-source file in `dir` naming the given locations ("sqlite:...",
// "postgresql:...") and points KTO_DATASOURCES at it. An empty location leaves that source out.
// The previous setting comes back when the object ends.
class LocationSources {
public:
    LocationSources(const TempDir& dir, const std::string& mainLocation,
                    const std::string& cacheLocation = {});
    ~LocationSources();
    LocationSources(const LocationSources&) = delete;
    LocationSources& operator=(const LocationSources&) = delete;
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// The same for store files; an empty path leaves that source out.
class DataSources : public LocationSources {
public:
    DataSources(const TempDir& dir, const std::filesystem::path& mainStore,
                const std::filesystem::path& cacheStore = {});
};

// A one-level search below `dn` and the first entry it delivers: where a test of one entry
// starts.
struct FirstEntry {
    FirstEntry(KTO_DIR_ServiceInterface& directory, const char16_t* dn)
        : search(directory, 1, dn, 1, u"*", u"*") {}
    // Searches, then takes the first entry: the status of the step that failed, or KTO_OK.
    KTO_STATUS read();

    KTO_DIR_SearchHelper search;
    std::uint32_t count = 0;
    KTOString name;
    KTO_DIR_Entry entry;
};

// The names of the entry's attributes, in the order the entry gives them.
std::vector<std::u16string> attributeNames(KTO_DIR_Entry& entry);

// A read-write connection to a store file, for faults no writer makes (and locks held by
// another writer). Throws when the open or a statement fails.
class SqlSession {
public:
    explicit SqlSession(const std::filesystem::path& store);
    ~SqlSession();
    SqlSession(const SqlSession&) = delete;
    SqlSession& operator=(const SqlSession&) = delete;
    void exec(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
};

// One statement run in its own session.
void runSql(const std::filesystem::path& store, const std::string& sql);

// Runs a shell command and gathers its standard output.
struct ProcessResult {
    int status = -1; // the exit status, or -1 when it did not exit normally
    std::string out;
};
ProcessResult runProcess(const std::string& command);
// `program` run through the shell with `arguments`, then `redirect` ("2>&1", "2>/dev/null").
ProcessResult runProgram(const std::string& program, const std::string& arguments,
                         const std::string& redirect);

// Runs `work` on a thread whose stack holds 64 KiB (more under a sanitizer, whose frames are
// larger), and waits for it: work that recursed once a level over a store some hundreds of
// levels deep would overflow it. False when no such thread could be made.
bool onSmallStack(const std::function<void()>& work);

} // namespace kto::testing
