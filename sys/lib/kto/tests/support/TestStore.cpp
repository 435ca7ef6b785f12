/*
 * Builds the surroundings a store test runs in and tears them down again. Scratch folders, the
 * KTO_DATASOURCES setting and SQLite connections are held by objects whose destructors undo them,
 * so the order in which a test declares them matters: the folder has to outlive what is written
 * into it. Stores are filled through a chained builder and exist for readers after its commit. The
 * rest are helpers that read an entry, run a shell command or call a function on a small thread
 * stack.
 */
#include "TestStore.h"

#include "KtoNames.h"
#include "KtoText.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>

#include <pthread.h>

namespace kto::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kto-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so `pattern` holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing; a filesystem exception
    // leaving this destructor would end the process.
    std::filesystem::remove_all(path_, ignored);
}

StoreBuilder::StoreBuilder(const std::filesystem::path& file)
    : writer_(std::make_unique<StoreWriter>(file, true)) {}

StoreBuilder& StoreBuilder::entry(const std::string& dn, const std::string& className,
                                  std::uint32_t tag, std::uint64_t key) {
    // Keeps the new entry's id for the attribute calls that follow, so entry() has to come before
    // attribute(), text() or u64().
    last_ = writer_->addEntryAt(dn, className, tag, key);
    return *this;
}

StoreBuilder& StoreBuilder::attribute(const std::string& name, std::uint16_t type,
                                      const std::vector<Bytes>& values, std::uint16_t flag) {
    writer_->addAttribute(last_, name, type, flag, values);
    return *this;
}

StoreBuilder& StoreBuilder::text(const std::string& name, const std::string& value,
                                 std::uint16_t type) {
    return attribute(name, type, {utf16Value(value)});
}

StoreBuilder& StoreBuilder::u64(const std::string& name, std::uint64_t value, std::uint16_t type) {
    return attribute(name, type, {littleEndian(value, 8)});
}

void StoreBuilder::write() {
    writer_->commit();
}

// The environment is shared by the whole process, so nested objects must end in reverse order for
// each to restore what it found.
LocationSources::LocationSources(const TempDir& dir, const std::string& mainLocation,
                                 const std::string& cacheLocation)
    : file_(dir / "datasources.ini") {
    std::ofstream out(file_);
    if (!mainLocation.empty()) {
        out << "[main]\nlocation = " << mainLocation << "\n";
    }
    if (!cacheLocation.empty()) {
        out << "[" << toUtf8(names::kLocalHostCache) << "]\nlocation = " << cacheLocation << "\n";
    }
    // Copied before setenv below, which may invalidate the pointer getenv returned.
    if (const char* previous = std::getenv("KTO_DATASOURCES")) {
        previous_ = previous;
        hadPrevious_ = true;
    }
    ::setenv("KTO_DATASOURCES", file_.c_str(), 1);
}

LocationSources::~LocationSources() {
    // The flag tells a variable that was set but empty from one that was not set at all.
    if (hadPrevious_) {
        ::setenv("KTO_DATASOURCES", previous_.c_str(), 1);
    } else {
        ::unsetenv("KTO_DATASOURCES");
    }
}

namespace {

std::string sqliteLocation(const std::filesystem::path& store) {
    // An empty path must stay empty: a bare "sqlite:" would pass the emptiness test in
    // LocationSources and get a section of its own.
    return store.empty() ? std::string() : "sqlite:" + store.string();
}

} // namespace

DataSources::DataSources(const TempDir& dir, const std::filesystem::path& mainStore,
                         const std::filesystem::path& cacheStore)
    : LocationSources(dir, sqliteLocation(mainStore), sqliteLocation(cacheStore)) {}

KTO_STATUS FirstEntry::read() {
    if (const KTO_STATUS status = search.Search(count); status != KTO_OK) {
        return status;
    }
    return search.GetFirstEntry(name, entry);
}

std::vector<std::u16string> attributeNames(KTO_DIR_Entry& entry) {
    std::vector<std::u16string> names;
    KTOString name;
    KTOString other;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    for (KTO_STATUS rc = entry.GetFirstAttribute(name, other, type, count); rc == KTO_OK;
         rc = entry.GetNextAttribute(name, other, type, count)) {
        // Makes a copy, because the next call reuses `name`.
        names.emplace_back(name.view());
    }
    return names;
}

SqlSession::SqlSession(const std::filesystem::path& store) {
    const int rc =
        sqlite3_open_v2(store.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can fail without giving a handle; the message then comes from the code alone.
        const std::string error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // The destructor does not run when a constructor throws, so the handle is closed here,
        // after its message was copied.
        sqlite3_close(db_);
        throw std::runtime_error(store.string() + ": " + error);
    }
}

SqlSession::~SqlSession() {
    sqlite3_close(db_);
}

void SqlSession::exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
}

void runSql(const std::filesystem::path& store, const std::string& sql) {
    // The temporary session closes at the end of this statement, even when exec throws.
    SqlSession(store).exec(sql);
}

ProcessResult runProcess(const std::string& command) {
    ProcessResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> buffer{};
    // Reads to the end before pclose, so a command with much output is not stuck on a full pipe. A
    // read of 0 bytes ends the loop.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        result.out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    // A command ending with `exit 3` gives 3; a shell killed by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ProcessResult runProgram(const std::string& program, const std::string& arguments,
                         const std::string& redirect) {
    return runProcess(program + " " + arguments + " " + redirect);
}

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kSmallStack = 256 * 1024;
#else
constexpr std::size_t kSmallStack = 64 * 1024;
#endif

void* runWork(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

} // namespace

bool onSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_t thread;
    // The thread gets the address of the caller's `work`, which stays valid because the join below
    // waits for it.
    const bool made = pthread_attr_setstacksize(&attributes, kSmallStack) == 0 &&
                      pthread_create(&thread, &attributes, runWork,
                                     const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    // `thread` is set only when creation succeeded, so the join is skipped otherwise.
    return made && pthread_join(thread, nullptr) == 0;
}

} // namespace kto::testing
