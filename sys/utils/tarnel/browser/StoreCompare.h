// The local host cache against the main store: every entry and attribute on which they differ.
#pragma once

#include "Directory.h"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

// Told how many entries a long walk has read so far, now and then; false stops the walk.
using KeepGoing = std::function<bool(std::size_t entriesRead)>;

enum class DifferenceKind { OnlyInMain, OnlyInCache, Class, Tag, Key, Attributes, Value };

// "only in main", "only in cache", "class", "tag", "key", "attributes", "value".
std::u16string_view DifferenceKindText(DifferenceKind kind) noexcept;

struct Difference {
    DifferenceKind kind = DifferenceKind::OnlyInMain;
    std::u16string dn;        // written as the lists write it, escapes included
    std::u16string attribute; // the attribute a "value" row is about; empty otherwise

    friend bool operator==(const Difference& a, const Difference& b) {
        return a.kind == b.kind && a.dn == b.dn && a.attribute == b.attribute;
    }
};

// The lists' order: by DN, then by the kind's text, then by attribute.
bool DifferenceLess(const Difference& a, const Difference& b) noexcept;

enum class CompareEnd { Done, Cancelled, Failed };

struct CompareResult {
    std::vector<Difference> rows; // in DifferenceLess order, also when the walk ended early
    std::size_t entriesRead = 0;  // of both stores
    CompareEnd end = CompareEnd::Done;
    KTO_STATUS status = KTO_OK; // why the walk failed
    bool failedInCache = false; // which store failed: the cache, else the main store
};

// Walks both stores below `baseDn` one level at a time, each level of the two read whole and
// merged by name. An entry on one side only gives one row; what lies below it is not listed
// again. "attributes" says the entry's two sets of attribute names differ; "value" that an
// attribute both carry differs in type code, flag word, or its values' number, bytes or order.
// Each store is read from one snapshot. A failed read ends the walk with the rows found so far.
CompareResult CompareStores(KTO_DIR_ServiceInterface& mainStore, KTO_DIR_ServiceInterface& cache,
                            std::u16string_view baseDn, const KeepGoing& keepGoing);

// The rows written out: CSV (RFC 4180) with the header "kind,dn,attribute"; a JSON array of
// {"kind", "dn"} with "attribute" where there is one. Both UTF-8.
void WriteDifferencesCsv(std::ostream& out, const std::vector<Difference>& rows);
void WriteDifferencesJson(std::ostream& out, const std::vector<Difference>& rows);

} // namespace tarnel
