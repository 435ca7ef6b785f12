// What a store must answer for the directory objects: the one seam between them and a database.
#pragma once

#include "KtoSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kto {

using EntryId = std::int64_t;
inline constexpr EntryId kRootId = 0;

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

// An entry's attributes and all their values, read in one go.
struct EntryContents {
    std::vector<AttributeRecord> attributes;
    std::vector<ValueSpan> values;
    std::vector<std::uint8_t> bytes;
    // The first attribute of each name, made on the first lookup by name; its keys view the
    // names held in `attributes`.
    std::unordered_map<std::u16string_view, std::size_t> attributeByName;

    void clear() {
        attributes.clear();
        values.clear();
        bytes.clear();
        attributeByName.clear();
    }
};

// Brackets a run of reads (a search and the reads of its entries) so the store serves them from
// one snapshot without taking its lock again for every statement. The run ends with the last
// holder of the object.
class ReadHold {
public:
    virtual ~ReadHold() = default;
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

    // A hold taken while another lives shares its snapshot. A negative status when no snapshot
    // could be started: then nothing may be read as if it came from one.
    virtual KTO_STATUS holdReads(std::shared_ptr<ReadHold>& hold) {
        hold = std::make_shared<ReadHold>();
        return KTO_OK;
    }
};

} // namespace kto
