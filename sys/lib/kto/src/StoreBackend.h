// What a store must answer for the directory objects: the one seam between them and a database.
#pragma once

#include "DamagedRows.h"
#include "EntryId.h"
#include "KtoSystem.h"
#include "RememberedDns.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kto {

struct EntryRow {
    EntryId id = 0;
    std::u16string name;
    std::u16string className;
    std::uint32_t tag = 0;
    std::uint64_t key = 0;
};

struct ValueSpan {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct AttributeRecord {
    KTO_DIR_Attribute attribute;
    std::uint32_t firstValue = 0; // index into EntryContents::values
    std::uint32_t valueCount = 0;
};

// An entry's attributes and all their values, read in one go; or, when not `complete`, only
// those of one name.
struct EntryContents {
    std::vector<AttributeRecord> attributes;
    std::vector<ValueSpan> values;
    std::vector<std::uint8_t> bytes;
    // The first attribute of each name, made on the first lookup by name; its keys view the
    // names held in `attributes`.
    std::unordered_map<std::u16string_view, std::size_t> attributeByName;
    bool complete = true;

    void clear() {
        attributes.clear();
        values.clear();
        bytes.clear();
        attributeByName.clear();
        complete = true;
    }
};

// Fills `out` with the attributes of `entry` and their values, from what a store read of many
// entries at once: `attributes` in entry order, each with its entry, type, flag and values
// (`firstValue`, `valueCount` into `values`, spans of `bytes`); `nameOf` gives an attribute's
// name. The records of the entry before are written over, so their names' room is reused.
template <typename Attribute, typename NameOf>
void copyEntryContents(EntryId entry, const std::vector<Attribute>& attributes, NameOf nameOf,
                       const std::vector<ValueSpan>& values, const std::vector<std::uint8_t>& bytes,
                       EntryContents& out) {
    const auto first = std::lower_bound(
        attributes.begin(), attributes.end(), entry,
        [](const Attribute& attribute, EntryId id) { return attribute.entry < id; });
    auto end = first;
    while (end != attributes.end() && end->entry == entry) {
        ++end;
    }
    const std::size_t count = static_cast<std::size_t>(end - first);
    out.values.clear();
    out.bytes.clear();
    out.attributeByName.clear();
    out.complete = true;
    out.attributes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Attribute& attribute = first[static_cast<std::ptrdiff_t>(i)];
        AttributeRecord& record = out.attributes[i];
        record.attribute.name = std::u16string_view(nameOf(attribute));
        record.attribute.type = attribute.type;
        record.attribute.flagWord = attribute.flag;
        record.firstValue = static_cast<std::uint32_t>(out.values.size());
        record.valueCount = attribute.valueCount;
        for (std::uint32_t v = 0; v < attribute.valueCount; ++v) {
            const ValueSpan span = values[attribute.firstValue + v];
            out.values.push_back({static_cast<std::uint32_t>(out.bytes.size()), span.length});
            out.bytes.insert(out.bytes.end(), bytes.begin() + span.offset,
                             bytes.begin() + span.offset + span.length);
        }
    }
}

// Brackets a run of reads (a search and the reads of its entries) so the store serves them from
// one snapshot without taking its lock again for every statement. The run ends with the last
// holder of the object.
class ReadHold {
public:
    virtual ~ReadHold() = default;
};

// What the searches of one connection already know of DNs, so a walk that searches below an
// entry it was given never resolves that entry's DN again: the DN last searched below, with the
// id of each of its ancestors that a search resolved or was given, the entry a search delivered
// last, and the levels that searches still alive found. All of it holds within one read hold
// only: a new snapshot forgets it.
class WalkPath {
public:
    // Starts over unless `hold` is the hold all that is known was learnt under.
    void begin(const std::shared_ptr<ReadHold>& hold);
    // The id of the entry `dn` names, when known without the store.
    bool find(std::u16string_view dn, EntryId& id);
    // `dn` names `id`, as the store resolved it.
    void learn(std::u16string_view dn, EntryId id);
    // find() on a terminated DN, while the hold all that is known was learnt under still stands:
    // `hold` gets it. Reads `dn` once and never past its end, and learns it as find() does,
    // keeping what it shares with the DN before, so a walk down a chain pays for each new name
    // only, not for the whole DN again.
    bool resolve(const char16_t* dn, std::shared_ptr<ReadHold>& hold, EntryId& id);
    // `row`, below `parent`, was handed out by `owner`, which keeps it until it calls forget.
    void delivered(const void* owner, EntryId parent, const EntryRow& row) noexcept;
    // `owner` found `rows`, the level below `parent`, and keeps them until it calls forget: a
    // search below any of them, in whatever order a walk comes to them, knows its id.
    void levelRead(const void* owner, EntryId parent, const std::vector<EntryRow>& rows);
    // Forgets what `owner` handed out, and the level it read when `readLevel`.
    void forget(const void* owner, bool readLevel) noexcept;
    // The DNs the store's own searches resolved, for the searches this path does not answer.
    // Unlike the rest, they outlive a hold unless the store forgets them: a tree filled one
    // level a hold down a deep chain finds each parent here.
    RememberedDns& remembered() noexcept { return remembered_; }

private:
    struct Level {
        const void* owner = nullptr;
        EntryId parent = 0;
        const std::vector<EntryRow>* rows = nullptr;
        std::unordered_map<std::u16string_view, EntryId> byName; // made when first asked
    };
    // The entry named `name` (unescaped) below `parent`, in a level read.
    bool childOf(EntryId parent, std::u16string_view name, EntryId& id);
    // The deepest mark naming `dn` or one of its ancestors (the root when none does).
    std::size_t deepestMark(std::u16string_view dn) const noexcept;
    void extend(std::size_t mark, std::u16string_view dn, EntryId id);

    std::weak_ptr<ReadHold> hold_;
    std::u16string path_; // never holds a NUL: it is made of terminated DNs
    // (length of a prefix of path_ that is a whole DN, the entry it names), shallowest first;
    // the root's is implicit.
    std::vector<std::pair<std::size_t, EntryId>> marks_;
    const void* owner_ = nullptr;
    EntryId deliveredParent_ = 0;
    const EntryRow* delivered_ = nullptr;
    // Few: the searches a walk keeps open, one a level, the deepest last.
    std::vector<Level> levels_;
    std::u16string name_; // room for a name read out of a DN
    RememberedDns remembered_;
};

class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    // The entry a DN names; the empty DN names the root.
    virtual KTO_STATUS resolve(std::u16string_view dn, EntryId& id) = 0;
    // The entries directly below `parent`, in stable order.
    virtual KTO_STATUS children(EntryId parent, std::vector<EntryRow>& out) = 0;
    // The entries directly below the entry a DN names, and that entry.
    virtual KTO_STATUS search(std::u16string_view dn, EntryId& id, std::vector<EntryRow>& out) {
        const KTO_STATUS status = resolve(dn, id);
        return status == KTO_OK ? children(id, out) : status;
    }
    virtual KTO_STATUS contents(EntryId entry, EntryContents& out) = 0;
    // At least the attributes named `name` (an ASCII name) with their values, in order; a store
    // that reads more marks `out` complete.
    virtual KTO_STATUS attributeValues(EntryId entry, std::u16string_view name,
                                       EntryContents& out) {
        static_cast<void>(name);
        return contents(entry, out);
    }

    // A hold taken while another lives shares its snapshot. A negative status when no snapshot
    // could be started: then nothing may be read as if it came from one.
    virtual KTO_STATUS holdReads(std::shared_ptr<ReadHold>& hold) {
        hold = std::make_shared<ReadHold>();
        return KTO_OK;
    }

    // The searches' own memory of this connection's DNs.
    WalkPath& walkPath() noexcept { return walkPath_; }

    // The damaged rows this connection left out of what it delivered.
    DamagedRows& damagedRows() noexcept { return damagedRows_; }

    // Whether reading one attribute rather than the whole entry has lately paid: the entries of
    // this connection were asked for one attribute's values and nothing else.
    int oneAttributeScore = 0;

private:
    WalkPath walkPath_;
    DamagedRows damagedRows_;
};

} // namespace kto
