#include "StoreWriter.h"

#include "KtoText.h"
#include "WriterInput.h"
#include "sqlite/Database.h"
#include "sqlite/StoreSchema.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace kto {
namespace {

// Temporary files being written now, for the signal handler to remove: each slot holds the
// file's and its journal's names, which live as long as the slot is set.
struct WrittenFile {
    std::atomic<const char*> file{nullptr};
    std::atomic<const char*> journal{nullptr};
};
constexpr std::size_t kWrittenSlots = 16;
WrittenFile writtenFiles[kWrittenSlots];

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: remove what is half-written, then die of the same signal.
extern "C" void removeWrittenFilesAndDie(int signal) {
    for (WrittenFile& slot : writtenFiles) {
        if (const char* file = slot.file.load()) {
            ::unlink(file);
        }
        if (const char* journal = slot.journal.load()) {
            ::unlink(journal);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Catches the catchable signals that end a program, unless it handles them itself.
void cleanUpOnSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal : kCleanedSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
                (current.sa_flags & SA_SIGINFO) == 0) {
                struct sigaction action {};
                action.sa_handler = removeWrittenFilesAndDie;
                sigemptyset(&action.sa_mask);
                ::sigaction(signal, &action, nullptr);
            }
        }
    });
}

// "<target>.kto-<pid>-": what this writer's temporary files are called, so that a later run
// can tell one left by a killed writer from anything else beside the target.
std::string temporaryPrefix(const std::filesystem::path& target) {
    return target.filename().string() + ".kto-";
}

// Removes the temporary files (and journals) that writers of `target` left when they were
// killed: named as this writer names them, owned by this user, of a process that is gone.
void removeLeftovers(const std::filesystem::path& target) {
    const std::string prefix = temporaryPrefix(target);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        // <pid>-XXXXXX, or the same with "-journal" after it
        const std::string rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos ||
            rest.find_first_not_of("0123456789") != dash) {
            continue;
        }
        const std::string suffix = rest.substr(dash + 1);
        if (suffix.size() != 6 && suffix != suffix.substr(0, 6) + "-journal") {
            continue;
        }
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        struct stat info {};
        if (pid <= 0 || ::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

// The file a store is written into before it moves into place: made first, so that whatever
// fails after mkstemp, the file and its journal go with this object unless it was moved away,
// and a catchable signal removes them too.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& beside) {
        removeLeftovers(beside);
        cleanUpOnSignals();
        std::string pattern = (beside.parent_path() / temporaryPrefix(beside)).string() +
                              std::to_string(::getpid()) + "-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            throw StoreWriteError("cannot create a file beside " + beside.string());
        }
        path_ = pattern;
        journal_ = pattern + "-journal";
        for (WrittenFile& slot : writtenFiles) {
            const char* expected = nullptr;
            if (slot.file.compare_exchange_strong(expected, path_.c_str())) {
                slot.journal = journal_.c_str();
                slot_ = &slot;
                break;
            }
        }
        // mkstemp makes the file private; a store gets the usual mode for new files instead.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
    }
    ~TemporaryFile() {
        if (!moved_) {
            ::unlink(path_.c_str());
            ::unlink(journal_.c_str());
        }
        release();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::filesystem::path path() const { return path_; }

    void moveTo(const std::filesystem::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            throw StoreWriteError(std::string("cannot move the store into place: ") +
                                  std::strerror(errno));
        }
        moved_ = true;
        release();
    }

private:
    void release() noexcept {
        if (slot_ != nullptr) {
            slot_->journal = nullptr;
            slot_->file = nullptr;
            slot_ = nullptr;
        }
    }

    std::string path_;
    std::string journal_;
    WrittenFile* slot_ = nullptr;
    bool moved_ = false;
};

// The target, once it is known that writing it may begin.
const std::filesystem::path& writable(const std::filesystem::path& target, bool overwrite) {
    std::error_code ec;
    if (!overwrite && std::filesystem::exists(target, ec)) {
        throw StoreWriteError(target.string() + " exists (use --force to replace it)");
    }
    return target;
}

} // namespace

struct StoreWriter::State {
    State(std::filesystem::path targetPath, bool replace)
        : target(std::move(targetPath)), overwrite(replace),
          temporary(writable(target, overwrite)) {}

    void check(int rc, const char* what) const {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
            const std::string detail = db ? db.lastError() : sqlite3_errstr(rc);
            throw StoreWriteError(std::string(what) + ": " + detail);
        }
    }

    void createSchema();
    void startAttributesOf(std::int64_t entry);

    std::filesystem::path target;
    bool overwrite;
    TemporaryFile temporary; // after the two above, before the database that lives in it
    sqlite::Database db;
    sqlite::Statement insertEntry;
    sqlite::Statement insertAttribute;
    sqlite::Statement insertValue;
    sqlite::Statement attributesOf;
    std::int64_t attributeEntry = -1;
    std::int64_t nextAttributeSeq = 0;
    std::unordered_set<std::string> attributeNames; // of attributeEntry
};

void StoreWriter::State::createSchema() {
    check(db.exec(schema::kCreate), "create schema");
    const std::string version = "INSERT INTO meta(key, value) VALUES('schema_version', '" +
                                std::to_string(schema::kVersion) + "')";
    check(db.exec(version.c_str()), "write schema version");
    check(insertEntry.prepare(
              db, "INSERT INTO entries(parent, name, class, tag, key) VALUES(?1, ?2, ?3, ?4, ?5)"),
          "prepare");
    check(
        insertAttribute.prepare(
            db, "INSERT INTO attributes(entry, seq, name, type, flag) VALUES(?1, ?2, ?3, ?4, ?5)"),
        "prepare");
    check(
        insertValue.prepare(
            db, "INSERT INTO attribute_values(entry, attr_seq, seq, bytes) VALUES(?1, ?2, ?3, ?4)"),
        "prepare");
    check(attributesOf.prepare(db, "SELECT seq, name FROM attributes WHERE entry = ?1"), "prepare");
}

// Attributes come entry by entry; going back to an earlier entry reads what it has.
void StoreWriter::State::startAttributesOf(std::int64_t entry) {
    attributeNames.clear();
    nextAttributeSeq = 0;
    attributesOf.reset();
    attributesOf.bind(1, entry);
    int rc;
    while ((rc = attributesOf.step()) == SQLITE_ROW) {
        nextAttributeSeq = std::max(nextAttributeSeq, attributesOf.int64(0) + 1);
        attributeNames.emplace(attributesOf.text(1));
    }
    attributesOf.reset();
    check(rc, "read attributes");
    attributeEntry = entry;
}

StoreWriter::StoreWriter(std::filesystem::path target, bool overwrite)
    : state_(std::make_unique<State>(std::move(target), overwrite)) {
    State& s = *state_;
    s.check(s.db.open(s.temporary.path().string(), SQLITE_OPEN_READWRITE), "open");
    // Rollback-journal mode, so that reading the store later creates no file beside it.
    s.check(s.db.exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; BEGIN"), "begin");
    s.createSchema();
}

StoreWriter::~StoreWriter() = default;

std::int64_t StoreWriter::addEntry(std::int64_t parent, std::string_view name,
                                   std::string_view className, std::uint32_t tag,
                                   std::uint64_t key) {
    checkEntryInput(name, className);
    State& s = *state_;
    s.insertEntry.reset();
    s.insertEntry.bind(1, parent);
    s.insertEntry.bindText(2, name);
    s.insertEntry.bindText(3, className);
    s.insertEntry.bind(4, std::int64_t{tag});
    s.insertEntry.bind(5, static_cast<std::int64_t>(key));
    const int rc = s.insertEntry.step();
    s.insertEntry.reset();
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
        throw StoreWriteError("duplicate name \"" + std::string(name) + "\" under one parent");
    }
    s.check(rc, "insert entry");
    return s.db.lastInsertId();
}

void StoreWriter::addAttribute(std::int64_t entry, std::string_view name, std::uint16_t type,
                               std::uint16_t flag, const std::vector<Bytes>& values) {
    checkAttributeName(name);
    State& s = *state_;
    if (entry != s.attributeEntry) {
        s.startAttributesOf(entry);
    }
    if (!s.attributeNames.emplace(name).second) {
        throw StoreWriteError("a second attribute named \"" + std::string(name) +
                              "\" in one entry");
    }
    const std::int64_t seq = s.nextAttributeSeq++;
    s.insertAttribute.reset();
    s.insertAttribute.bind(1, entry);
    s.insertAttribute.bind(2, seq);
    s.insertAttribute.bindText(3, name);
    s.insertAttribute.bind(4, std::int64_t{type});
    s.insertAttribute.bind(5, std::int64_t{flag});
    s.check(s.insertAttribute.step(), "insert attribute");
    s.insertAttribute.reset();
    for (std::size_t i = 0; i < values.size(); ++i) {
        s.insertValue.reset();
        s.insertValue.bind(1, entry);
        s.insertValue.bind(2, seq);
        s.insertValue.bind(3, static_cast<std::int64_t>(i));
        s.insertValue.bindBlob(4, values[i].data(), values[i].size());
        s.check(s.insertValue.step(), "insert value");
        s.insertValue.reset();
    }
}

void StoreWriter::commit() {
    State& s = *state_;
    s.check(s.db.exec("COMMIT"), "commit");
    s.insertEntry = {};
    s.insertAttribute = {};
    s.insertValue = {};
    s.attributesOf = {};
    s.db.close();
    std::error_code ec;
    if (!s.overwrite && std::filesystem::exists(s.target, ec)) {
        throw StoreWriteError(s.target.string() + " appeared while writing");
    }
    s.temporary.moveTo(s.target);
}

Bytes utf16Value(std::string_view utf8) {
    const std::u16string text = toUtf16(utf8);
    Bytes bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

Bytes littleEndian(std::uint64_t value, std::size_t width) {
    Bytes bytes(width);
    for (std::size_t i = 0; i < width; ++i) {
        bytes[i] = i < 8 ? static_cast<std::uint8_t>(value >> (8 * i))
                         : std::uint8_t{0}; // wider: zero-filled
    }
    return bytes;
}

} // namespace kto
