#include "RowView.h"

#include "LabelOrder.h"

#include <algorithm>
#include <numeric>
#include <system_error>
#include <thread>

namespace tarnel {
namespace {

bool stopped(const std::atomic<bool>* stop) noexcept {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Rows a filter's helper thread takes at least; below it one thread does it all sooner.
constexpr std::size_t kRowsAPart = 65'536;
constexpr unsigned kMostParts = 8;

} // namespace

std::u16string foldText(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& unit : folded) {
        unit = foldLabelUnit(unit);
    }
    return folded;
}

bool containsFolded(std::u16string_view haystack, std::u16string_view foldedNeedle) noexcept {
    if (foldedNeedle.empty()) {
        return true;
    }
    if (foldedNeedle.size() > haystack.size()) {
        return false;
    }
    // The units that fold to the needle's first one: itself, and its capital where it has one.
    const char16_t first = foldedNeedle.front();
    char16_t capital = first;
    for (const char16_t candidate : {static_cast<char16_t>(first - 0x20)}) {
        if (candidate != first && foldLabelUnit(candidate) == first) {
            capital = candidate;
        }
    }
    const char16_t* units = haystack.data();
    const std::size_t last = haystack.size() - foldedNeedle.size();
    for (std::size_t start = 0; start <= last; ++start) {
        if (units[start] != first && units[start] != capital) {
            continue;
        }
        std::size_t matched = 1;
        while (matched < foldedNeedle.size() &&
               foldLabelUnit(units[start + matched]) == foldedNeedle[matched]) {
            ++matched;
        }
        if (matched == foldedNeedle.size()) {
            return true;
        }
    }
    return false;
}

std::vector<int> FilterRows(const ListControl& list, std::u16string_view foldedNeedle,
                            const std::vector<int>* within, const std::atomic<bool>* stop) {
    const std::size_t count =
        within != nullptr ? within->size() : static_cast<std::size_t>(std::max(0, list.rowCount()));
    const auto scan = [&](std::size_t begin, std::size_t end, std::vector<int>& kept) {
        for (std::size_t i = begin; i < end; ++i) {
            if ((i & 4095) == 0 && stopped(stop)) {
                return;
            }
            const int row = within != nullptr ? (*within)[i] : static_cast<int>(i);
            if (containsFolded(list.columnText(row, 0), foldedNeedle) ||
                containsFolded(list.columnText(row, 1), foldedNeedle)) {
                kept.push_back(row);
            }
        }
    };
    const std::size_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostParts);
    const std::size_t parts = std::clamp<std::size_t>(count / kRowsAPart, 1, cores);
    std::vector<std::vector<int>> kept(parts);
    const auto bounds = [&](std::size_t part) { return count * part / parts; };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(scan, bounds(part), bounds(part + 1), std::ref(kept[part]));
        } catch (const std::system_error&) {
            scan(bounds(part), bounds(part + 1), kept[part]); // no thread to spare: here, then
        }
    }
    scan(0, bounds(1), kept[0]);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    std::size_t total = 0;
    for (const std::vector<int>& part : kept) {
        total += part.size();
    }
    std::vector<int> rows;
    rows.reserve(total);
    for (const std::vector<int>& part : kept) {
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

namespace {

// A row on its way into order: its key at the depth its run has come to, and where its text is,
// so that no pass reads more than the items and the texts.
struct SortItem {
    LabelKey key;
    const char16_t* units = nullptr;
    std::uint32_t length = 0;
    std::uint32_t row = 0;
    std::u16string_view text() const noexcept { return {units, length}; }
};

// Rows alike in their first `depth` units (folded), and their keys read from there.
struct Alike {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t depth = 0;
};

// The texts lie in the list's buffer in the order the walk found them, not in row order: a pass
// over the rows asks for each text well before it reads it.
constexpr std::size_t kAhead = 12;

// How many units, at most `most`, `text` has from `from` on exactly as `lead` has.
std::size_t sameFrom(std::u16string_view lead, std::u16string_view text, std::size_t from,
                     std::size_t most) noexcept {
    if (text.size() <= from || lead.size() <= from) {
        return 0;
    }
    most = std::min({most, text.size() - from, lead.size() - from});
    std::size_t same = 0;
    while (same < most && text[from + same] == lead[from + same]) {
        ++same;
    }
    return same;
}

// `work(begin, end)` over [0, count) in parts on up to kMostParts threads.
template <typename Work> void inParts(std::size_t count, Work&& work) {
    const std::size_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostParts);
    const std::size_t parts = std::clamp<std::size_t>(count / kRowsAPart, 1, cores);
    const auto bounds = [&](std::size_t part) { return count * part / parts; };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(
                [&work, &bounds, part] { work(part, bounds(part), bounds(part + 1)); });
        } catch (const std::system_error&) {
            work(part, bounds(part), bounds(part + 1)); // no thread to spare: here, then
        }
    }
    work(std::size_t{0}, bounds(0), bounds(1));
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

class RowSorter {
public:
    RowSorter(std::vector<SortItem>& items, bool descending, const std::atomic<bool>* stop)
        : items_(items), descending_(descending), stop_(stop) {}

    bool byKey(const SortItem& a, const SortItem& b) const noexcept {
        if (a.key != b.key) {
            return descending_ ? b.key < a.key : a.key < b.key;
        }
        return a.row < b.row;
    }
    void sortByKey(std::size_t begin, std::size_t end) {
        std::sort(at(begin), at(end),
                  [this](const SortItem& a, const SortItem& b) { return byKey(a, b); });
    }
    // All items by key: parts sorted side by side, then merged two by two, side by side.
    void sortAllByKey() {
        const std::size_t count = items_.size();
        std::vector<std::size_t> bounds{0};
        inParts(count,
                [&](std::size_t, std::size_t begin, std::size_t end) { sortByKey(begin, end); });
        const std::size_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostParts);
        const std::size_t parts = std::clamp<std::size_t>(count / kRowsAPart, 1, cores);
        for (std::size_t part = 1; part <= parts; ++part) {
            bounds.push_back(count * part / parts);
        }
        const auto less = [this](const SortItem& a, const SortItem& b) { return byKey(a, b); };
        while (bounds.size() > 2) {
            std::vector<std::size_t> merged{0};
            std::vector<std::thread> helpers;
            for (std::size_t i = 0; i + 2 < bounds.size(); i += 2) {
                const auto merge = [this, &less, first = bounds[i], middle = bounds[i + 1],
                                    last = bounds[i + 2]] {
                    std::inplace_merge(at(first), at(middle), at(last), less);
                };
                try {
                    helpers.emplace_back(merge);
                } catch (const std::system_error&) {
                    merge();
                }
                merged.push_back(bounds[i + 2]);
            }
            if (bounds.size() % 2 == 0) {
                merged.push_back(bounds.back()); // an odd part waits for the next round
            }
            for (std::thread& helper : helpers) {
                helper.join();
            }
            bounds.swap(merged);
        }
    }

    // The runs of equal keys in `range`, in order.
    template <typename Found> void runsOf(const Alike& range, Found&& found) const {
        for (std::size_t first = range.begin; first < range.end;) {
            std::size_t last = first + 1;
            while (last < range.end && items_[last].key == items_[first].key) {
                ++last;
            }
            if (last - first > 1) {
                found(Alike{first, last, range.depth});
            }
            first = last;
        }
    }

    // A run of equal keys and everything still alike in it, to its end.
    void finish(const Alike& run) {
        std::vector<Alike> pending{run};
        while (!pending.empty() && !stopped(stop_)) {
            const Alike next = pending.back();
            pending.pop_back();
            if ((items_[next.begin].key.tail & 0xFFFF) == 0) {
                // Alike to their ends (or to a NUL): the whole comparison decides.
                sortByText(next.begin, next.end);
                continue;
            }
            // Keys from the next eight units on, and in the same pass how far on every text
            // stays as the first one is: when the keys do not tell the rows apart, the next
            // keys come from there (names deep in a DN that many rows share).
            const std::size_t from = next.depth + 8;
            const std::u16string_view lead = items_[next.begin].text();
            std::size_t shared = lead.size() > from ? lead.size() - from : 0;
            for (std::size_t i = next.begin; i < next.end; ++i) {
                ahead(i, next.end);
                const std::u16string_view text = items_[i].text();
                items_[i].key = labelKeyAt(text, from);
                shared = std::min(shared, sameFrom(lead, text, from, shared));
            }
            if (shared > 8 && allKeysEqual(next.begin, next.end)) {
                pending.push_back({next.begin, next.end, from + shared - 8});
                continue;
            }
            const std::size_t depth = from;
            sortByKey(next.begin, next.end);
            runsOf(Alike{next.begin, next.end, depth},
                   [&](const Alike& still) { pending.push_back(still); });
        }
    }

private:
    std::vector<SortItem>::iterator at(std::size_t index) {
        return items_.begin() + static_cast<std::ptrdiff_t>(index);
    }
    void ahead(std::size_t i, std::size_t end) const noexcept {
        if (i + kAhead < end) {
            __builtin_prefetch(items_[i + kAhead].units);
        }
    }
    void sortByText(std::size_t begin, std::size_t end) {
        std::sort(at(begin), at(end), [this](const SortItem& a, const SortItem& b) {
            const int order = compareLabels(a.text(), b.text());
            if (order != 0) {
                return descending_ ? order > 0 : order < 0;
            }
            return a.row < b.row;
        });
    }
    bool allKeysEqual(std::size_t begin, std::size_t end) const noexcept {
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (items_[i].key != items_[begin].key) {
                return false;
            }
        }
        return true;
    }

    std::vector<SortItem>& items_;
    bool descending_;
    const std::atomic<bool>* stop_;
};

} // namespace

void SortRows(const ListControl& list, int column, RowView::Direction direction,
              std::vector<int>& rows, const std::atomic<bool>* stop) {
    if (column < 0) {
        std::sort(rows.begin(), rows.end());
        return;
    }
    const std::size_t count = rows.size();
    if (count < 2) {
        return;
    }
    // The texts sort on eight folded units at a time: first past the prefix they all share (a
    // DN's first names, a uid's "0x000"), then, among the rows still alike, past what those
    // share, and so on. Keys compare as integers held in the items; each text is read once a
    // pass, and compared whole only where texts are alike to their ends. The runs of rows alike
    // after the first pass are independent, and are shared out over the machine's cores.
    // The prefix all texts share is guessed from the first rows and checked in the pass that
    // reads the keys after it; only a wrong guess costs a second pass.
    std::vector<SortItem> items(count);
    const std::u16string_view lead = list.columnText(rows.front(), column);
    std::size_t guess = lead.size();
    for (std::size_t i = 1; i < std::min<std::size_t>(count, 256); ++i) {
        guess = sameFrom(lead, list.columnText(rows[i], column), 0, guess);
    }
    std::vector<std::size_t> sharedOfPart(kMostParts, guess);
    inParts(count, [&](std::size_t part, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::u16string_view text = list.columnText(rows[i], column);
            items[i].units = text.data();
            items[i].length = static_cast<std::uint32_t>(text.size());
            items[i].row = static_cast<std::uint32_t>(rows[i]);
        }
        std::size_t shared = guess;
        for (std::size_t i = begin; i < end; ++i) {
            if (i + kAhead < end) {
                __builtin_prefetch(items[i + kAhead].units);
            }
            items[i].key = labelKeyAt(items[i].text(), guess);
            shared = std::min(shared, sameFrom(lead, items[i].text(), 0, shared));
        }
        sharedOfPart[part] = shared;
    });
    const std::size_t shared = *std::min_element(sharedOfPart.begin(), sharedOfPart.end());
    if (shared != guess) {
        inParts(count, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                if (i + kAhead < end) {
                    __builtin_prefetch(items[i + kAhead].units);
                }
                items[i].key = labelKeyAt(items[i].text(), shared);
            }
        });
    }
    if (stopped(stop)) {
        return;
    }
    RowSorter sorter(items, direction == RowView::Direction::Descending, stop);
    sorter.sortAllByKey();

    std::vector<Alike> runs;
    sorter.runsOf(Alike{0, count, shared}, [&](const Alike& run) { runs.push_back(run); });
    // The largest runs first, so that no thread is left with a large one at the end.
    std::sort(runs.begin(), runs.end(),
              [](const Alike& a, const Alike& b) { return a.end - a.begin > b.end - b.begin; });
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t run = next++; run < runs.size() && !stopped(stop); run = next++) {
            sorter.finish(runs[run]);
        }
    };
    const std::size_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostParts);
    const std::size_t helpersWanted = count >= kRowsAPart ? cores - 1 : 0;
    std::vector<std::thread> helpers;
    for (std::size_t i = 0; i < helpersWanted; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are do it
        }
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (stopped(stop)) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        rows[i] = static_cast<int>(items[i].row);
    }
}

int RowView::rowAt(int index) const noexcept {
    if (index < 0 || index >= size()) {
        return -1;
    }
    return identity() ? index : rows_[static_cast<std::size_t>(index)];
}

int RowView::indexOf(int row) const noexcept {
    if (row < 0 || row >= rowCount_) {
        return -1;
    }
    if (identity()) {
        return row;
    }
    const auto found = std::find(rows_.begin(), rows_.end(), row);
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

RowView::Request RowView::filterRequest(const ListControl& list, std::u16string_view text) const {
    Request request;
    request.filter = text;
    request.sortColumn = sortColumn_;
    request.direction = direction_;
    request.rowCount = list.rowCount();
    // Every row the longer text keeps was kept by the shorter one: look at those only.
    if (!identity() && rowCount_ == request.rowCount &&
        text.find(filter_) != std::u16string_view::npos) {
        request.step = Request::Step::FilterWithin;
        request.within = rows_;
    }
    return request;
}

RowView::Request RowView::sortRequest(const ListControl& list, int column,
                                      Direction direction) const {
    Request request;
    request.filter = filter_;
    request.sortColumn = column;
    request.direction = direction;
    request.rowCount = list.rowCount();
    if (!filter_.empty() && rowCount_ == request.rowCount) {
        request.step = Request::Step::SortWithin; // the rows the filter kept
        request.within = rows_;
    }
    return request;
}

std::vector<int> RowView::computeRows(const ListControl& list, const Request& request,
                                      const std::atomic<bool>* stop) {
    if (identity(request)) {
        return {};
    }
    const std::u16string folded = foldText(request.filter);
    switch (request.step) {
    case Request::Step::FilterWithin:
        return FilterRows(list, folded, &request.within, stop);
    case Request::Step::SortWithin: {
        std::vector<int> rows = request.within;
        SortRows(list, request.sortColumn, request.direction, rows, stop);
        return rows;
    }
    case Request::Step::FilterAndSort:
        break;
    }
    std::vector<int> rows;
    if (request.filter.empty()) {
        rows.resize(static_cast<std::size_t>(std::max(0, request.rowCount)));
        std::iota(rows.begin(), rows.end(), 0);
    } else {
        rows = FilterRows(list, folded, nullptr, stop);
    }
    if (request.sortColumn >= 0) {
        SortRows(list, request.sortColumn, request.direction, rows, stop);
    }
    return rows;
}

void RowView::adopt(Request request, std::vector<int> rows) {
    rowCount_ = request.rowCount;
    filter_ = std::move(request.filter);
    sortColumn_ = request.sortColumn;
    direction_ = request.direction;
    if (identity()) {
        std::vector<int>().swap(rows_);
    } else {
        rows_ = std::move(rows);
    }
}

void RowView::reset(const ListControl& list) {
    Request request;
    request.filter = filter_;
    request.rowCount = list.rowCount();
    std::vector<int> rows = computeRows(list, request);
    adopt(std::move(request), std::move(rows));
}

void RowView::setFilter(const ListControl& list, std::u16string_view text) {
    Request request = filterRequest(list, text);
    std::vector<int> rows = computeRows(list, request);
    adopt(std::move(request), std::move(rows));
}

void RowView::sortBy(const ListControl& list, int column, Direction direction) {
    Request request = sortRequest(list, column, direction);
    std::vector<int> rows = computeRows(list, request);
    adopt(std::move(request), std::move(rows));
}

} // namespace tarnel
