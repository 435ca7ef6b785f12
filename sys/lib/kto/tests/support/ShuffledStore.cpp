/*
 * Makes a large pseudo-random tree of entries from a seed and a few sizes, and writes it parent
 * first but otherwise shuffled. Builder first grows the tree in memory: fixed containers, a few
 * shapes that are hard on a reader (very wide levels, deep chains, odd names), then random filler
 * up to the wanted size. With the cache flag it then alters part of that tree. order() flattens
 * the result into a list in which an entry refers to its parent by list position, and write()
 * turns those positions into the ids the writer returns.
 */
#include "ShuffledStore.h"

#include "EntryKinds.h"
#include "KtoNames.h"
#include "KtoText.h"

#include <algorithm>
#include <cstdio>
#include <queue>
#include <random>
#include <utility>

namespace kto::testing {
namespace {

// Names that need escaping in a DN, sort oddly or are not ASCII; each is made unique by a number.
constexpr const char* kOddNames[] = {
    "a/b",
    "back\\slash",
    "both\\/",
    "/leading slash",
    "trailing slash/",
    "\\\\double",
    " leading space",
    "trailing ",
    "quote\"d, comma",
    "tab\tinside",
    "\xC3\xBCn\xC3\xAF",
    "\xE6\x97\xA5\xE6\x9C\xAC",
    "emoji \xF0\x9F\x98\x80",
    "MiXeD",
    "mixed",
};

// Nodes are known by their index in nodes_, with 0 for the root, because add() can reallocate the
// vector and a reference to a Node would not survive that. The draws all come from one generator,
// so an extra or missing next() changes everything built after it.
class Builder {
public:
    explicit Builder(const ShuffledShape& shape) : shape_(shape), random_(shape.seed) {
        nodes_.emplace_back(); // the root
    }

    void build() {
        const std::size_t neighborhoods =
            add(0, toUtf8(names::kServerNeighborhoods), "CLASS-Container", 1, entryKey(0, 1));
        text(neighborhoods, "Description", "every server, by zone and site");
        const std::size_t contexts = add(0, "Contexts", contextClass_, 2, entryKey(0, 2));
        contextId(contexts, "00000001");
        contexts_.push_back(contexts);
        addTypeSamples(add(0, "Value Types", "CLASS-Sample", 3, entryKey(0, 3)));
        add(0, "Unconfigured", "CLASS-Container", 4, entryKey(0, 4));
        other_ = add(0, " Leading space", "CLASS-Container", 5, entryKey(0, 5));

        // Two zones written one after the other, the second one's site before the first one's,
        // and that site wide: a walk in id order asks for the first zone's site, whose children
        // a statement reading both sites' brings after the wide level of the lower id. The
        // context nodes have the same.
        const std::size_t firstZone = first(addZone(neighborhoods));
        // The four first() calls give the places 1 (first zone), 2 (second zone), 3 (wide site)
        // and 4 (narrow site). Once the neighborhoods entry is written the zones come out as 1 and
        // 2, which release the sites 4 and 3, so the wide site is written before the narrow one
        // although its zone came second. Changing the order of these calls loses that.
        const std::size_t secondZone = first(addZone(neighborhoods));
        const std::size_t wideSite = first(addSite(secondZone));
        const std::size_t narrowSite = first(addSite(firstZone));
        for (std::uint64_t n = 2 + next(4); n > 0; --n) {
            addServer(narrowSite, next(3));
        }
        fillWideSite(wideSite);
        const std::size_t firstContext = first(addContextNode(contexts));
        const std::size_t secondContext = first(addContextNode(contexts));
        const std::size_t wideContext = first(addContextNode(secondContext));
        const std::size_t narrowContext = first(addContextNode(firstContext));
        for (std::size_t c = 0; c < shape_.wide; ++c) {
            addContextNode(wideContext);
        }
        for (std::uint64_t n = 2 + next(4); n > 0; --n) {
            addContextNode(narrowContext);
        }
        // The opposite shape to the wide site: many parents side by side with nought to two
        // servers each.
        const std::size_t wideZone = addZone(neighborhoods);
        for (std::size_t s = 0; s < shape_.wide; ++s) {
            const std::size_t site = addSite(wideZone);
            for (std::uint64_t n = next(3); n > 0; --n) {
                addServer(site, next(3));
            }
        }
        addChain(neighborhoods, "Chain", false);
        addChain(contexts, "ContextChain", true);

        // Of twenty picks six go to contexts, thirteen to servers and one to the rest. The size is
        // tested between rounds, and one server can bring several applications, so the tree may
        // end somewhat above shape_.entries; it is also larger when the fixed shapes alone exceed
        // that number.
        while (nodes_.size() < shape_.entries) {
            const std::uint64_t pick = next(20);
            if (pick < 6) {
                addContext();
            } else if (pick < 19) {
                addServerSide(neighborhoods);
            } else {
                add(other_, name("Other"), "CLASS-Other", 7, entryKey(0, counter_));
            }
        }
        // Comes after all other building, so a store and its cache made from the same seed and
        // sizes start from the same tree and differ just by what makeCache() does.
        if (shape_.cache) {
            makeCache();
        }
    }

    // A random order of the entries that keeps each parent before its children.
    std::vector<ShuffledStore::Entry> order() {
        // A generator of its own, with a different seed for the cache, so that the cache is not
        // written in the same order as the store it mirrors.
        std::mt19937_64 random(shape_.seed * 7919 + (shape_.cache ? 1 : 0));
        using Ready = std::pair<std::uint64_t, std::size_t>; // priority, node
        // std::greater makes this a min-heap: the lowest priority is written next. An entry gets
        // in when its parent has been written, which is what keeps parents before children.
        std::priority_queue<Ready, std::vector<Ready>, std::greater<>> ready;
        std::vector<std::size_t> written(nodes_.size(), ShuffledStore::kTop);
        std::vector<ShuffledStore::Entry> out;
        out.reserve(nodes_.size());
        const auto release = [&](std::size_t parent) {
            const std::vector<std::size_t>& children = nodes_[parent].children;
            std::vector<std::uint64_t> priorities(children.size());
            for (std::uint64_t& priority : priorities) {
                priority = random();
            }
            // Descending priorities give the first child the highest number, so the children leave
            // the heap last first, with entries from elsewhere still mixed in between.
            if (nodes_[parent].reversed) {
                std::sort(priorities.begin(), priorities.end(), std::greater<>());
            }
            for (std::size_t i = 0; i < children.size(); ++i) {
                // Places count up from 1, while the other priorities are random 64-bit numbers, so
                // a placed child is practically certain to come out ahead of them.
                if (nodes_[children[i]].firstPlace != 0) {
                    priorities[i] = nodes_[children[i]].firstPlace;
                }
                // A child that does not enter the heap is not released either, and so its whole
                // subtree is left out.
                if (!nodes_[children[i]].gone) {
                    ready.emplace(priorities[i], children[i]);
                }
            }
        };
        release(0);
        while (!ready.empty()) {
            const std::size_t node = ready.top().second;
            ready.pop();
            Node& from = nodes_[node];
            ShuffledStore::Entry entry;
            // The parent was popped earlier, so its position is already in written. Children of
            // the root get kTop, since the root itself is not in the list.
            entry.parent = from.parent == 0 ? ShuffledStore::kTop : written[from.parent];
            // Moving the strings and attributes out empties the nodes, so order() can be used once
            // per Builder.
            entry.name = std::move(from.name);
            entry.className = std::move(from.className);
            entry.tag = from.tag;
            entry.key = from.key;
            entry.attributes = std::move(from.attributes);
            written[node] = out.size();
            out.push_back(std::move(entry));
            release(node);
        }
        return out;
    }

private:
    struct Node {
        std::size_t parent = 0;
        std::string name;
        std::string className;
        std::uint32_t tag = 0;
        std::uint64_t key = 0;
        std::vector<ShuffledStore::Attribute> attributes;
        std::vector<std::size_t> children;
        bool reversed = false; // its children are written last first
        // From 1 up: written as soon as its parent is, in this order, before any other entry.
        std::uint64_t firstPlace = 0;
        bool gone = false; // left out of the cache, with everything below it
    };

    // Gives 0 to bound - 1. The bound must not be 0, so shape_.wide has to be at least 1 for
    // fillWideSite().
    std::uint64_t next(std::uint64_t bound) { return random_() % bound; }

    std::size_t first(std::size_t node) {
        nodes_[node].firstPlace = ++firstPlaces_;
        return node;
    }

    std::string name(const char* prefix) {
        // The number makes names differ even when the same odd name is drawn again. One name in
        // ten is unusual: odd text before the digits, odd text after them, or a very long name.
        const std::uint64_t n = ++counter_;
        char digits[24];
        std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(n));
        switch (next(30)) {
        case 0:
            return std::string(kOddNames[next(std::size(kOddNames))]) + digits;
        case 1:
            return digits + std::string(kOddNames[next(std::size(kOddNames))]);
        case 2: {
            std::string long_name = std::string(prefix) + "-long-";
            // The piece is 12 characters long and holds a slash and a backslash. For the prefix
            // Zone the name starts at 10 characters, takes 20 pieces to reach 250 and ends at 256
            // with six digits; escaped in a DN it gains 40 more.
            while (long_name.size() < 240) {
                long_name += "abcdefghij/\\";
            }
            return long_name + digits;
        }
        default:
            return prefix + std::string(digits);
        }
    }

    std::size_t add(std::size_t parent, std::string entryName, const std::string& className,
                    std::uint32_t tag, std::uint64_t key) {
        Node node;
        node.parent = parent;
        node.name = std::move(entryName);
        node.className = className;
        node.tag = tag;
        node.key = key;
        // One parent in four has its children written in reverse, so that id order and creation
        // order disagree.
        node.reversed = next(4) == 0;
        nodes_.push_back(std::move(node));
        const std::size_t index = nodes_.size() - 1;
        nodes_[parent].children.push_back(index);
        return index;
    }

    void attribute(std::size_t node, const std::string& attributeName, std::uint16_t type,
                   std::uint16_t flag, std::vector<Bytes> values) {
        nodes_[node].attributes.push_back({attributeName, type, flag, std::move(values)});
    }
    void text(std::size_t node, const std::string& attributeName, const std::string& value) {
        attribute(node, attributeName, 7, 0, {utf16Value(value)});
    }
    void contextId(std::size_t node, const std::string& id) {
        text(node, toUtf8(names::kContextNodeId), id);
    }
    void uid(std::size_t node) {
        std::uint64_t value = random_() | 1;
        if (next(8) == 0) {
            // Clears the low byte and keeps the value from being 0: 0x12AB becomes 0x1300. This
            // gives uids whose lowest byte is zero.
            value = (value & ~std::uint64_t{0xFF}) | 0x100;
        } else if (next(40) == 0 && lastUid_ != 0) {
            value = lastUid_; // two entries of one uid
        }
        lastUid_ = value;
        attribute(node, toUtf8(names::kUid), 5, 0, {littleEndian(value, 8)});
    }

    // One attribute of each type code, and one of `wide` values.
    void addTypeSamples(std::size_t node) {
        for (std::uint16_t type = 0; type <= 25; ++type) {
            // The widths are 1, 2, 4 or 8 bytes by type code, while 7 and 23 hold UTF-16 text, the
            // latter an empty one. Adding the type to the constant gives the numeric samples
            // different values. Types 0, 9 and 18 carry flag 1.
            const std::size_t width = type == 10 ? 1 : type == 11 ? 2 : type == 6 ? 4 : 8;
            Bytes value = type == 7 || type == 23 ? utf16Value(type == 7 ? "text" : "")
                                                  : littleEndian(0x0123456789ABCDEFu + type, width);
            attribute(node, "ATTR-type-" + std::to_string(type), type, type % 9 == 0 ? 1 : 0,
                      {value});
        }
        std::vector<Bytes> many;
        for (std::size_t v = 0; v < shape_.wide; ++v) {
            many.push_back(littleEndian(v * 7919, 4));
        }
        attribute(node, "ATTR-many", 6, 0, std::move(many));
    }

    std::size_t addZone(std::size_t neighborhoods) {
        const std::size_t zone =
            add(neighborhoods, name("Zone"), "CLASS-Neighborhood", 10, entryKey(0, counter_));
        text(zone, "Region", "region " + std::to_string(counter_));
        return zone;
    }
    std::size_t addSite(std::size_t zone) {
        return add(zone, name("Site"), "CLASS-Site", 11, entryKey(0, counter_));
    }
    std::size_t addServer(std::size_t site, std::uint64_t apps) {
        // One server in nine has the top bit of its key set, a value that does not fit a signed
        // 64-bit integer as a positive number.
        const std::size_t server = add(site, name("SRV"), "CLASS-Server", 17,
                                       entryKey(11, counter_) | (next(9) == 0 ? 1ull << 63 : 0));
        text(server, toUtf8(names::kServerBrowserName), "server-" + std::to_string(counter_));
        if (next(10) != 0) {
            uid(server);
        }
        // One server in twelve each gets a flagged value, a list of values ending in an empty
        // string, or an attribute with no value at all.
        switch (next(12)) {
        case 0:
            attribute(server, "Maintenance", 6, 1, {littleEndian(next(1000), 4)});
            break;
        case 1:
            attribute(server, "Addresses", 7, 0,
                      {utf16Value("10.0.0.1"), utf16Value("10.0.0.2"), utf16Value("")});
            break;
        case 2:
            attribute(server, "Empty", 9, 2, {});
            break;
        default:
            break;
        }
        for (; apps > 0; --apps) {
            addApp(server);
        }
        return server;
    }
    void addApp(std::size_t server) {
        if (next(40) == 0) {
            // A context node below a server: not reachable through context nodes.
            const std::size_t stray =
                add(server, name("LocalContext"), contextClass_, 30, entryKey(0, counter_));
            contextId(stray, "FF" + std::to_string(counter_));
            return;
        }
        const AppKind& kind = kAppKinds[next(std::size(kAppKinds))];
        const std::size_t app =
            add(server, name(kind.prefix), kind.className, static_cast<std::uint32_t>(20 + next(8)),
                entryKey(kind.kind, counter_));
        text(app, toUtf8(kind.nameAttribute),
             std::string(kind.prefix) + " " + std::to_string(counter_));
        if (next(12) != 0) {
            uid(app);
        }
    }

    // `wide` servers, two of them with `wide` applications each.
    void fillWideSite(std::size_t site) {
        nodes_[site].reversed = true;
        // Both draws may hit the same server, in which case there is one wide server below the
        // site.
        const std::size_t first = next(shape_.wide);
        const std::size_t second = next(shape_.wide);
        for (std::size_t s = 0; s < shape_.wide; ++s) {
            addServer(site, s == first || s == second ? shape_.wide : next(3));
        }
    }

    // Each node goes below the one before, shape_.chain levels deep. The server chain ends in an
    // application, or in a context node where addApp() draws one, so its bottom has something to
    // find; with a chain of 0 that entry goes straight below top.
    void addChain(std::size_t top, const char* prefix, bool contextNodes) {
        std::size_t at = top;
        for (std::size_t depth = 0; depth < shape_.chain; ++depth) {
            if (contextNodes) {
                at = addContextNode(at);
            } else {
                at = add(at, name(prefix), "CLASS-Server", 17, entryKey(11, counter_));
                uid(at);
            }
        }
        if (!contextNodes) {
            addApp(at);
        }
    }

    std::size_t addContextNode(std::size_t parent) {
        const std::size_t node = add(parent, name("Ctx"), contextClass_, 42, entryKey(0, counter_));
        // One node in twenty has no id. The id is the counter plus one in hexadecimal, so 26 gives
        // 0000001B; as name() has already raised the counter to at least 1, the id 00000001 stays
        // with the top container.
        if (next(20) != 0) {
            char id[16];
            std::snprintf(id, sizeof id, "%08llX", static_cast<unsigned long long>(counter_ + 1));
            contextId(node, id);
        }
        if (next(3) == 0) {
            text(node, "Label", "context " + std::to_string(counter_));
        }
        return node;
    }

    void addContext() {
        // Drawing from the nodes collected so far lets the tree grow to random depths. The node
        // below a Folder is not collected, so nothing more is added under it here.
        const std::size_t parent = contexts_[next(contexts_.size())];
        if (next(12) == 0) {
            // Another class among the context nodes stops the context walk below it.
            const std::size_t folder =
                add(parent, name("Folder"), "CLASS-Folder", 40, entryKey(0, counter_));
            addContextNode(folder);
            return;
        }
        contexts_.push_back(addContextNode(parent));
    }

    void addServerSide(std::size_t neighborhoods) {
        // Index 0 is the root, so 0 in site_ or zone_ means that none is open yet. A zone takes 2
        // to 5 sites and a site 5 to 44 servers before the next one is opened, and the state
        // carries over between calls.
        if (site_ == 0 || serversLeft_ == 0) {
            if (zone_ == 0 || sitesLeft_ == 0) {
                zone_ = addZone(neighborhoods);
                sitesLeft_ = 2 + next(4);
            }
            site_ = addSite(zone_);
            --sitesLeft_;
            serversLeft_ = 5 + next(40);
        }
        addServer(site_, next(5));
        --serversLeft_;
    }

    // Below the top containers: a subtree in thirty-three gone, a value or a class in twenty-five
    // changed, an entry in fifty with a new child.
    void makeCache() {
        std::mt19937_64 random(shape_.seed ^ 0x5EEDCAC4Eu);
        // The count is taken before the loop, so children added for the cache are not changed in
        // their turn.
        const std::size_t count = nodes_.size();
        for (std::size_t i = 1; i < count; ++i) {
            if (nodes_[i].parent == 0) {
                continue;
            }
            // This reference is not to be used after add() in the switch below, which can move the
            // nodes.
            std::vector<ShuffledStore::Attribute>& attributes = nodes_[i].attributes;
            switch (random() % 100) {
            case 0:
            case 1:
            case 2:
                nodes_[i].gone = true;
                break;
            case 3:
            case 4:
            case 5:
                if (!attributes.empty() && !attributes.front().values.empty()) {
                    // The attribute keeps its name, type and flag; just the first value becomes
                    // this text, whatever the type. Entries without a value stay as they are.
                    attributes.front().values.front() = utf16Value("as cached");
                }
                break;
            case 6:
                nodes_[i].className += "-Old";
                break;
            case 7:
            case 8:
                add(i, name("CacheOnly"), "CLASS-Cached", 50, entryKey(0, counter_));
                break;
            default:
                break;
            }
        }
    }

    // Held by reference, so the shape must outlive the Builder.
    const ShuffledShape& shape_;
    std::mt19937_64 random_;
    std::vector<Node> nodes_;
    const std::string contextClass_ = toUtf8(names::kContextNodeClass);
    std::vector<std::size_t> contexts_;
    std::size_t other_ = 0;
    std::size_t zone_ = 0;
    std::size_t site_ = 0;
    std::uint64_t sitesLeft_ = 0;
    std::uint64_t serversLeft_ = 0;
    std::uint64_t counter_ = 0;
    std::uint64_t lastUid_ = 0;
    std::uint64_t firstPlaces_ = 0;
};

} // namespace

ShuffledStore::ShuffledStore(const ShuffledShape& shape) {
    Builder builder(shape);
    builder.build();
    entries_ = builder.order();
}

template <typename Writer> void ShuffledStore::write(Writer& writer) const {
    std::vector<std::int64_t> ids(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        // ids is filled front to back, and order() puts a parent before its children, so the
        // parent's id is known here.
        const std::int64_t parent = entry.parent == kTop ? Writer::kRoot : ids[entry.parent];
        ids[i] = writer.addEntry(parent, entry.name, entry.className, entry.tag, entry.key);
        for (const Attribute& attribute : entry.attributes) {
            writer.addAttribute(ids[i], attribute.name, attribute.type, attribute.flag,
                                attribute.values);
        }
    }
    writer.commit();
}

std::string ShuffledStore::dn(std::size_t index) const {
    std::string out;
    // Walks up from the entry and puts each parent in front. Slashes and backslashes within a name
    // are escaped first, so a/b below Other000003 gives Other000003/a\/b and the slash between the
    // two stays the sole separator.
    for (std::size_t at = index; at != kTop; at = entries_[at].parent) {
        std::string escaped;
        for (const char c : entries_[at].name) {
            if (c == '/' || c == '\\') {
                escaped.push_back('\\');
            }
            escaped.push_back(c);
        }
        out = out.empty() ? escaped : escaped + "/" + out;
    }
    return out;
}

void ShuffledStore::writeTo(StoreWriter& writer) const {
    write(writer);
}

void ShuffledStore::writeTo(PgStoreWriter& writer) const {
    write(writer);
}

} // namespace kto::testing
