#include "ListFill.h"

#include "KtoNames.h"
#include "KtoValue.h"
#include "NodeRecord.h"
#include "TextWriter.h"

#include <memory>
#include <vector>

namespace tarnel {
namespace {

// Visits every entry below `baseDn` in the order a recursive walk would (each entry, then all
// below it, then its next sibling), with an explicit stack so no depth of store can exhaust the
// thread's. Each level has its own search and entry; the DNs of the levels share one buffer, so
// memory grows with the depth, not with its square. `visit(entry)` runs with the entry's full DN
// set and says whether to descend into it.
template <typename Visit>
void walk(std::u16string_view baseDn, std::uint32_t searchOption,
          KTO_DIR_ServiceInterface& directory, Visit&& visit) {
    struct Level {
        Level(KTO_DIR_ServiceInterface& directory, const std::u16string& dn, std::uint32_t option)
            : baseLength(dn.size()), search(directory, 1, dn.c_str(), option, u"*", u"*") {}
        std::size_t baseLength;
        KTO_DIR_SearchHelper search;
        KTO_DIR_Entry entry;
        KTOString name;
        bool started = false;
    };
    std::u16string path(baseDn); // the DN of the deepest level's base
    std::vector<std::unique_ptr<Level>> levels;
    const auto enter = [&] {
        auto level = std::make_unique<Level>(directory, path, searchOption);
        std::uint32_t count = 0;
        if (level->search.Search(count) >= 0) {
            levels.push_back(std::move(level));
        }
    };
    enter();
    while (!levels.empty()) {
        Level& level = *levels.back();
        const KTO_STATUS rc = level.started ? level.search.GetNextEntry(level.name, level.entry)
                                            : level.search.GetFirstEntry(level.name, level.entry);
        level.started = true;
        path.resize(level.baseLength);
        if (rc != 0) {
            levels.pop_back();
            continue;
        }
        KTOString fullDn(path);
        fullDn.appendDistinguishedName(level.name.view());
        level.entry.SetDN(fullDn);
        if (visit(level.entry)) {
            path.assign(level.entry.dn.view());
            level.entry.SetDN(KTOString()); // the level below has it now
            enter();
        }
    }
}

void addRow(ListControl& list, std::u16string_view text, const KTO_DIR_Entry& entry,
            FillContext& context) {
    auto record = std::make_unique<NodeRecord>();
    record->setPath(entry.dn.view());
    record->searchOption = context.searchOption;
    record->state = NodeState::EntryUnfilled;
    const int row = list.insertRow(list.rowCount(), text);
    if (list.setRowData(row, record.get())) {
        context.lastRecord = record.release(); // the row holds it until ReleaseRowRecords
    }
    list.setColumnText(row, 1, entry.dn.view());
}

} // namespace

std::size_t FillContextList(ListControl& list, std::u16string_view baseDn, FillContext& context) {
    static constexpr char16_t kError[] = u"Error";
    const FillScope fill(list);
    std::size_t added = 0;
    walk(baseDn, context.searchOption, context.directory, [&](KTO_DIR_Entry& entry) {
        const void* value = kError;
        std::uint32_t length = sizeof kError;
        std::uint32_t extra = 0;
        if (entry.className.view() != kto::names::kContextNodeClass) {
            return false;
        }
        entry.GetFirstValue(kto::names::kContextNodeId, value, length, extra);
        char16_t id[kLabelCapacity];
        const std::u16string_view text(id,
                                       kto::readValueString(value, length, id, kLabelCapacity - 1));
        addRow(list, text, entry, context);
        ++added;
        char16_t line[2 * kLabelCapacity];
        TextWriter(line).text(text).text(u", ").text(entry.dn.view()).text(u"\n");
        if (context.hooks) {
            context.hooks->writeTrace(line);
        }
        return true;
    });
    return added;
}

std::size_t FillUidList(ListControl& list, std::u16string_view baseDn, FillContext& context) {
    const FillScope fill(list);
    std::size_t added = 0;
    walk(baseDn, context.searchOption, context.directory, [&](KTO_DIR_Entry& entry) {
        if (entry.className.view() == kto::names::kContextNodeClass) {
            return true;
        }
        const void* value = nullptr;
        std::uint32_t length = 500;
        std::uint32_t extra = 0;
        if (entry.GetFirstValue(kto::names::kUid, value, length, extra) == 0 && length >= 8) {
            if (const std::uint64_t uid = kto::readLittleEndian(value, 8); uid != 0) {
                addRow(list, KTOString(uid).view(), entry, context);
                ++added;
            }
        }
        return true;
    });
    return added;
}

void ReleaseRowRecords(ListControl& list) {
    for (int row = 0; row < list.rowCount(); ++row) {
        delete list.rowData(row);
        list.setRowData(row, nullptr);
    }
}

} // namespace tarnel
