// Sorting many things by label, in the one label order, without a walk of two strings for every
// comparison: each gets the key of eight folded units past the prefix all of them share, and
// only things whose keys agree are compared as strings. A million names of one pattern sort by
// integer compares, where string compares would chase a million scattered strings each round.
#pragma once

#include "LabelOrder.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel {

// Sorts `items` by `labelOf(item)` (a u16string_view) in compareLabels order; items of one label
// keep their order.
template <typename T, typename LabelOf> void SortByLabel(std::vector<T>& items, LabelOf labelOf) {
    if (items.size() < 2) {
        return;
    }
    std::size_t shared = labelOf(items.front()).size();
    const std::u16string_view first = labelOf(items.front());
    for (const T& item : items) {
        shared = sharedPrefix(first, labelOf(item), shared);
    }
    struct Keyed {
        LabelKey key;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        keyed.push_back({labelKeyAt(labelOf(items[i]), shared), i});
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) {
            return a.key < b.key;
        }
        const int order = compareLabels(labelOf(items[a.index]), labelOf(items[b.index]));
        return order != 0 ? order < 0 : a.index < b.index;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const Keyed& k : keyed) {
        sorted.push_back(std::move(items[k.index]));
    }
    items = std::move(sorted);
}

} // namespace tarnel
