/*
 * Fills a new store with made-up entries drawn from one seeded random sequence, until the wanted
 * number is reached. A small fixed part comes first and supplies the parents for the rest; after
 * it, a loop adds either to a tree of contexts or to a hierarchy of zones, sites, servers and
 * applications. Entries are counted in one place, which the loop and the checks for room rely on.
 * The place reached in the hierarchy is kept between calls, so one call adds one entry there. The
 * store is committed once, at the end.
 */
#include "Generator.h"

#include "EntryKinds.h"
#include "KtoNames.h"
#include "KtoText.h"
#include "StoreWriter.h"

#include <random>
#include <string>
#include <vector>

namespace ktostore {
namespace {

using kto::Bytes;
using kto::littleEndian;
using kto::utf16Value;

std::string utf8(const char16_t* name) {
    return kto::toUtf8(name);
}

// Pads with zeros up to the width but never cuts: with width 3, 7 after "Zone" gives "Zone007" and
// 1000 gives "Zone1000".
std::string numbered(const char* prefix, std::uint64_t n, int width) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return prefix + digits;
}

using kto::AppKind;
using kto::entryKey;
using kto::kAppKinds;

class Generator {
public:
    Generator(const std::filesystem::path& out, const GenerateOptions& options)
        : writer_(out, options.overwrite), options_(options), random_(options.seed) {}

    // An exception on the way leaves before commit() is called. With zero entries wanted, the
    // fixed part and the loop add nothing and the commit still happens.
    void run() {
        addFixedPart();
        // By the time the loop runs, the fixed part has added its four entries, so neighborhoods_
        // is set and contexts_ is not empty. For fewer than four wanted, the fixed part stops
        // early and the loop is skipped.
        while (written_ < options_.entries) {
            // Roughly three in ten entries go to the context tree, the rest to the servers.
            if (next(10) < 3) {
                addContextNode();
            } else {
                addServerSide();
            }
        }
        writer_.commit();
    }

private:
    // The bound must not be zero. The standard fixes the output of mt19937_64 but not that of its
    // distributions, so a plain remainder gives the same numbers with any library. Each call moves
    // the sequence on, so adding, dropping or reordering calls changes what a seed produces from
    // there on.
    std::uint64_t next(std::uint64_t bound) { return random_() % bound; }
    bool room() const { return written_ < options_.entries; }

    // Entries have to be added through here, as written_ decides when the generator stops.
    // Progress is reported at multiples of 100,000.
    std::int64_t add(std::int64_t parent, const std::string& name, const char* className,
                     std::uint32_t tag, std::uint64_t key) {
        const std::int64_t id = writer_.addEntry(parent, name, className, tag, key);
        ++written_;
        if (options_.progress && written_ % 100'000 == 0) {
            options_.progress(written_);
        }
        return id;
    }

    void text(std::int64_t entry, const char16_t* name, const std::string& value) {
        writer_.addAttribute(entry, utf8(name), 7, 0, {utf16Value(value)});
    }

    // Mostly unique odd numbers; one in eight with a zero low byte; never zero.
    void uid(std::int64_t entry) {
        std::uint64_t value = random_() | 1;
        if (next(8) == 0) {
            // Setting bit 8 keeps the value from becoming zero once the low byte is cleared:
            // 0x1235 becomes 0x1200 and then 0x1300.
            value = (value & ~std::uint64_t{0xFF}) | 0x100;
        }
        writer_.addAttribute(entry, utf8(kto::names::kUid), 5, 0, {littleEndian(value, 8)});
    }

    void addFixedPart() {
        if (!room()) {
            return;
        }
        neighborhoods_ = add(kto::StoreWriter::kRoot, utf8(kto::names::kServerNeighborhoods),
                             "CLASS-Container", 1, entryKey(0, 1));
        text(neighborhoods_, u"Description", "Every server of the farm, by zone and site");
        if (!room()) {
            return;
        }
        const std::int64_t context =
            add(kto::StoreWriter::kRoot, "Contexts", contextClass_.c_str(), 2, entryKey(0, 2));
        text(context, kto::names::kContextNodeId, "00000001");
        // The first parent in the pool; addContextNode draws from the pool's size and would divide
        // by zero if it were empty.
        contexts_.push_back(context);
        if (!room()) {
            return;
        }
        addTypeSamples(
            add(kto::StoreWriter::kRoot, "Value Types", "CLASS-Sample", 3, entryKey(0, 3)));
        if (room()) {
            add(kto::StoreWriter::kRoot, "Unconfigured", "CLASS-Container", 4, entryKey(0, 4));
        }
    }

    // One attribute of each type code 0 to 25, with a value of its natural width.
    void addTypeSamples(std::int64_t entry) {
        for (std::uint16_t type = 0; type <= 25; ++type) {
            Bytes value;
            switch (type) {
            case 7:
            case 23:
                value = utf16Value(type == 7 ? "text of type 7" : "");
                break;
            case 10:
            case 13:
                // The top bit of the byte is set, so signed and unsigned readings differ: type 10
                // gives 0x8A, which is 138 or -118. The two-byte and four-byte samples below have
                // their top bit set too.
                value = littleEndian(0x80 + type, 1);
                break;
            case 11:
            case 14:
            case 17:
            case 18:
                value = littleEndian(0x8000 + type, 2);
                break;
            case 6:
            case 12:
            case 15:
            case 22:
                value = littleEndian(0xC0DE0000 + type, 4);
                break;
            default:
                value = littleEndian(0x0123456789ABCDEFull + type, 8);
                break;
            }
            // The flag is 1 for types 0, 9 and 18 and 0 for the others, so both values occur.
            writer_.addAttribute(entry, "ATTR-type-" + std::to_string(type), type,
                                 type % 9 == 0 ? 1 : 0, {value});
        }
    }

    // Adds exactly one entry per call and returns, so the caller's count check holds without
    // room() here. A zone gets 2 to 5 sites, a site 5 to 44 servers and a server 0 to 4
    // applications. The test for a used-up site comes first, so the applications of a site's last
    // server follow after the next site has been added; server_ still names their parent then.
    void addServerSide() {
        if (site_ == 0 || serversInSite_ == 0) {
            if (zone_ == 0 || sitesInZone_ == 0) {
                const std::uint64_t n = ++zoneCount_;
                zone_ = add(neighborhoods_, numbered("Zone", n, 3), "CLASS-Neighborhood", 10,
                            entryKey(0, static_cast<std::uint32_t>(n)));
                sitesInZone_ = 2 + next(4);
                return;
            }
            const std::uint64_t n = ++siteCount_;
            site_ = add(zone_, numbered("Site", n, 4), "CLASS-Site", 11,
                        entryKey(0, static_cast<std::uint32_t>(n)));
            --sitesInZone_;
            serversInSite_ = 5 + next(40);
            return;
        }
        if (server_ == 0 || appsInServer_ == 0) {
            const std::uint64_t n = ++serverCount_;
            server_ = add(site_, numbered("SRV", n, 6), "CLASS-Server", 17,
                          entryKey(11, static_cast<std::uint32_t>(n)));
            text(server_, kto::names::kServerBrowserName, numbered("server-", n, 6));
            if (next(10) != 0) {
                uid(server_);
            }
            if (next(6) == 0) {
                writer_.addAttribute(server_, "Maintenance", 6, 1, {littleEndian(next(1000), 4)});
            }
            --serversInSite_;
            appsInServer_ = next(5);
            return;
        }
        // Drawn before the choice below, so a stray context node uses up a kind and, through
        // appCount_, a number as well; application numbers therefore have gaps.
        const AppKind& kind = kAppKinds[next(std::size(kAppKinds))];
        const std::uint64_t n = ++appCount_;
        if (next(40) == 0) {
            // A context node below a server: not reachable through context nodes.
            const std::int64_t stray =
                add(server_, numbered("LocalContext", n, 6), contextClass_.c_str(), 30,
                    entryKey(0, static_cast<std::uint32_t>(n)));
            text(stray, kto::names::kContextNodeId, numbered("FF", n, 6));
        } else {
            const std::int64_t app = add(server_, numbered(kind.prefix, n, 7), kind.className,
                                         static_cast<std::uint32_t>(20 + next(8)),
                                         entryKey(kind.kind, static_cast<std::uint32_t>(n)));
            text(app, kind.nameAttribute, std::string(kind.prefix) + " " + std::to_string(n));
            uid(app);
        }
        --appsInServer_;
    }

    void addContextNode() {
        const std::uint64_t n = ++contextCount_;
        // Any node in the pool is equally likely as the parent, whatever its depth.
        const std::int64_t parent = contexts_[next(contexts_.size())];
        if (next(12) == 0) {
            // Another class among the context nodes stops the context walk below it.
            const std::int64_t folder = add(parent, numbered("Folder", n, 6), "CLASS-Folder", 40,
                                            entryKey(0, static_cast<std::uint32_t>(n)));
            // This call has already added the folder, so the limit must be checked again or the
            // store could end up one entry too large.
            if (room()) {
                const std::int64_t hidden =
                    add(folder, numbered("Hidden", n, 6), contextClass_.c_str(), 41,
                        entryKey(0, static_cast<std::uint32_t>(n)));
                text(hidden, kto::names::kContextNodeId, numbered("EE", n, 6));
            }
            return;
        }
        const std::int64_t node = add(parent, numbered("Ctx", n, 7), contextClass_.c_str(), 42,
                                      entryKey(0, static_cast<std::uint32_t>(n)));
        if (next(20) != 0) {
            char id[16];
            // The number is one higher because the top context already has 00000001: the first
            // node gets 00000002 and the ninth 0000000A.
            std::snprintf(id, sizeof id, "%08llX", static_cast<unsigned long long>(n + 1));
            text(node, kto::names::kContextNodeId, id);
        }
        // Bounded pool of parents: the tree grows deep and wide without keeping every id.
        constexpr std::size_t kPool = 4096;
        if (contexts_.size() < kPool) {
            contexts_.push_back(node);
        } else {
            // Once the pool is full, the new node takes a random place. The one it replaces stays
            // in the store but gets no more children, and that can happen to the top context too.
            contexts_[next(kPool)] = node;
        }
    }

    const std::string contextClass_ = utf8(kto::names::kContextNodeClass);
    kto::StoreWriter writer_;
    // A reference, so the options must outlive the generator; generateStore uses it up within one
    // expression.
    const GenerateOptions& options_;
    std::mt19937_64 random_;
    std::uint64_t written_ = 0;
    // In the four ids from here on, 0 means that no such entry has been added yet.
    std::int64_t neighborhoods_ = 0;
    std::int64_t zone_ = 0;
    std::int64_t site_ = 0;
    std::int64_t server_ = 0;
    std::uint64_t sitesInZone_ = 0;
    std::uint64_t serversInSite_ = 0;
    std::uint64_t appsInServer_ = 0;
    std::uint64_t zoneCount_ = 0;
    std::uint64_t siteCount_ = 0;
    std::uint64_t serverCount_ = 0;
    std::uint64_t appCount_ = 0;
    std::uint64_t contextCount_ = 0;
    std::vector<std::int64_t> contexts_;
};

} // namespace

void generateStore(const std::filesystem::path& out, const GenerateOptions& options) {
    Generator(out, options).run();
}

} // namespace ktostore
