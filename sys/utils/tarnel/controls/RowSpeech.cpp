/*
 * Gathers what is to be said of one open row and joins it into a phrase. row() reads the tree and
 * the open rows, and spokenName() works only from the result. The const calls fill two mutable
 * caches, so they must not run on two threads at once.
 */
#include "RowSpeech.h"

namespace tarnel {

namespace {

void appendNumber(std::u16string& to, std::size_t number) {
    // The digits are ASCII, so each char widens to the same UTF-16 unit.
    const std::string digits = std::to_string(number);
    to.append(digits.begin(), digits.end());
}

} // namespace

std::u16string spokenName(const SpokenRow& row, const RowSpeechWords& words) {
    // The display sets attributes and values in by leading spaces; a reader would say them.
    const std::size_t start = row.label.find_first_not_of(u' ');
    // A label of nothing but spaces gives an empty name, and the phrase then starts at the comma.
    std::u16string name =
        start == std::u16string::npos ? std::u16string{} : row.label.substr(start);
    name += u", ";
    name += words.level;
    name += u' ';
    appendNumber(name, row.level);
    if (row.expandable) {
        name += u", ";
        name += row.expanded ? words.open : words.closed;
    }
    name += u", ";
    appendNumber(name, row.position);
    name += u' ';
    name += words.of;
    name += u' ';
    appendNumber(name, row.siblings);
    return name;
}

SpokenRow RowSpeech::row(long index) const {
    const std::vector<OpenRows::Row>& all = rows_.rows();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) {
        return {};
    }
    // Only the count is compared, so a change that leaves as many rows as before goes unseen
    // unless changed() was called.
    if (positions_.size() != all.size()) {
        positions_.resize(all.size());
        std::vector<std::uint32_t> counters;
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Going back up ends the deeper levels' runs; going down starts one at 0.
            counters.resize(all[i].depth + std::size_t{1});
            // Depths 0, 1, 1, 0 give places 1, 1, 2, 2.
            positions_[i] = ++counters.back();
        }
    }
    const OpenRows::Row& at = all[static_cast<std::size_t>(index)];
    const TreeItem item{at.node};
    SpokenRow spoken;
    spoken.label = tree_.label(item);
    spoken.level = at.depth + 1;
    spoken.expandable = static_cast<bool>(tree_.firstChild(item));
    spoken.expanded = spoken.expandable && rows_.has(item, OpenRows::kOpen);
    spoken.position = positions_[static_cast<std::size_t>(index)];
    spoken.siblings = siblingsOf(tree_.parent(item));
    return spoken;
}

// Walks a parent's children once, then answers from the cache until changed() empties it.
std::size_t RowSpeech::siblingsOf(TreeItem parent) const {
    const auto known = siblings_.find(parent.value);
    if (known != siblings_.end()) {
        return known->second;
    }
    std::size_t count = 0;
    for (TreeItem child = tree_.firstChild(parent); child; child = tree_.nextSibling(child)) {
        ++count;
    }
    siblings_.emplace(parent.value, count);
    return count;
}

} // namespace tarnel
