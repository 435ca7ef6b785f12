#include "ListWalk.h"

#include "DnPath.h"
#include "KtoNames.h"
#include "KtoValue.h"
#include "NodeRecord.h"

#include <algorithm>
#include <memory>

namespace tarnel {
namespace {

// Visits every entry below `baseDn` in the order a recursive walk would (each entry, then all
// below it, then its next sibling), with an explicit stack so no depth of store can exhaust the
// thread's. Each level has its own search; the levels share one entry, needed only until the
// walk goes below it or past it, and one DN buffer, cut back to a level's base and extended by
// each name, so an entry costs its own name and the search below it, never a copy of its whole
// DN: a chain of many levels walks in time with its depth, and memory grows with the depth too.
// `visit(entry, dn)` gets the entry and its full DN and says whether to descend into it.
template <typename Visit>
void walk(std::u16string_view baseDn, std::uint32_t searchOption,
          KTO_DIR_ServiceInterface& directory, const WalkSignals& signals, ListWalk& result,
          Visit&& visit) {
    struct Level {
        Level(KTO_DIR_ServiceInterface& directory, const std::u16string& dn, std::uint32_t option)
            : baseLength(dn.size()), search(directory, 1, dn.c_str(), option, u"*", u"*") {}
        std::size_t baseLength;
        KTO_DIR_SearchHelper search;
        bool started = false;
    };
    KTO_DIR_Entry entry;
    KTOString name;
    std::u16string path(baseDn); // the DN of the entry in hand, or of the deepest level's base
    std::vector<std::unique_ptr<Level>> levels;
    const auto fail = [&](KTO_STATUS status) {
        if (result.end == WalkEnd::Whole) {
            result.end = WalkEnd::Incomplete;
            result.failure = status;
        }
    };
    bool first = true;
    const auto enter = [&] {
        auto level = std::make_unique<Level>(directory, path, searchOption);
        std::uint32_t count = 0;
        if (const KTO_STATUS status = level->search.Search(count); status >= 0) {
            levels.push_back(std::move(level));
        } else if (!first) {
            fail(status); // the first level failing reads nothing, which is whole
        }
        first = false;
    };
    enter();
    while (!levels.empty()) {
        if (signals.cancelled()) {
            result.end = WalkEnd::Cancelled;
            return;
        }
        Level& level = *levels.back();
        const KTO_STATUS rc = level.started ? level.search.GetNextEntry(name, entry)
                                            : level.search.GetFirstEntry(name, entry);
        level.started = true;
        path.resize(level.baseLength);
        if (rc != 0) {
            if (rc < 0) {
                fail(rc);
            }
            levels.pop_back();
            continue;
        }
        AppendDnName(path, name.view());
        ++result.progress.entries;
        const bool descend = visit(entry, std::u16string_view(path));
        if (signals.progress) {
            signals.progress(result.progress);
        }
        if (descend && !signals.cancelled()) {
            enter();
        }
    }
}

void addRow(ListWalk& result, std::u16string_view text, std::u16string_view dn) {
    if (!result.rows.add(text, dn) && result.end == WalkEnd::Whole) {
        result.end = WalkEnd::Incomplete; // more text than a list can hold
        result.failure = KTO_E_LIMIT;
    }
    result.progress.rows = result.rows.size();
}
} // namespace

ListWalk WalkContextIds(std::u16string_view baseDn, std::uint32_t searchOption,
                        KTO_DIR_ServiceInterface& directory, const WalkSignals& signals) {
    static constexpr char16_t kError[] = u"Error";
    ListWalk result;
    walk(baseDn, searchOption, directory, signals, result,
         [&](KTO_DIR_Entry& entry, std::u16string_view dn) {
             if (entry.className.view() != kto::names::kContextNodeClass) {
                 return false;
             }
             const void* value = kError;
             std::uint32_t length = sizeof kError;
             std::uint32_t extra = 0;
             entry.GetFirstValue(kto::names::kContextNodeId, value, length, extra);
             char16_t id[kLabelCapacity];
             addRow(result, {id, kto::readValueString(value, length, id, kLabelCapacity - 1)}, dn);
             return true;
         });
    return result;
}

ListWalk WalkUids(std::u16string_view baseDn, std::uint32_t searchOption,
                  KTO_DIR_ServiceInterface& directory, const WalkSignals& signals) {
    ListWalk result;
    walk(baseDn, searchOption, directory, signals, result,
         [&](KTO_DIR_Entry& entry, std::u16string_view dn) {
             if (entry.className.view() == kto::names::kContextNodeClass) {
                 return true;
             }
             const void* value = nullptr;
             std::uint32_t length = 500;
             std::uint32_t extra = 0;
             if (entry.GetFirstValue(kto::names::kUid, value, length, extra) == 0 && length >= 8) {
                 if (const std::uint64_t uid = kto::readLittleEndian(value, 8); uid != 0) {
                     char16_t text[kto::kIdentifierUnits];
                     addRow(result, kto::identifierText(uid, text), dn);
                 }
             }
             return true;
         });
    return result;
}

RowChanges CompareRows(const std::unordered_set<std::u16string>& before, const RowBatch& after) {
    RowChanges changes;
    std::size_t kept = 0;
    std::u16string dn;
    for (const RowBatch::Row row : after) {
        dn.assign(row.second);
        if (before.count(dn) != 0) {
            ++kept;
        } else {
            changes.added.insert(dn);
        }
    }
    changes.gone = before.size() - std::min(kept, before.size());
    return changes;
}

namespace {

std::uint64_t digestOf(std::u16string_view dn) noexcept {
    return std::hash<std::u16string_view>{}(dn);
}

} // namespace

std::vector<std::uint64_t> DnDigests(const ListControl& list) {
    std::vector<std::uint64_t> digests;
    digests.reserve(static_cast<std::size_t>(list.rowCount()));
    for (int row = 0; row < list.rowCount(); ++row) {
        digests.push_back(digestOf(list.columnText(row, 1)));
    }
    std::sort(digests.begin(), digests.end());
    return digests;
}

RowChanges CompareRows(const std::vector<std::uint64_t>& before, const RowBatch& after) {
    RowChanges changes;
    std::size_t kept = 0;
    for (const RowBatch::Row row : after) {
        if (std::binary_search(before.begin(), before.end(), digestOf(row.second))) {
            ++kept;
        } else {
            changes.added.emplace(row.second);
        }
    }
    changes.gone = before.size() - std::min(kept, before.size());
    return changes;
}

void WalkEntries(std::u16string_view baseDn, std::uint32_t searchOption,
                 KTO_DIR_ServiceInterface& directory, const WalkSignals& signals, ListWalk& result,
                 const EntryVisit& visit) {
    walk(baseDn, searchOption, directory, signals, result, visit);
}

} // namespace tarnel
