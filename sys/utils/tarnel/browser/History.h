// The entries the person went to, for Back and Forward as a file manager has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnel {

// An entry gone to: the tab of the tree that showed it, and its DN.
struct VisitedPlace {
    std::int32_t tab = 0;
    std::u16string dn;
    bool operator==(const VisitedPlace& other) const { return tab == other.tab && dn == other.dn; }
};

class History {
public:
    static constexpr std::size_t kMostPlaces = 100;

    // A new place after the current one: what lay ahead of it is dropped, a place the same as
    // the current one is not kept twice, and the oldest goes past kMostPlaces.
    void visit(VisitedPlace place);
    // Steps back (or forward) and gives the place to show; nothing at either end.
    std::optional<VisitedPlace> back();
    std::optional<VisitedPlace> forward();
    bool canGoBack() const { return current_ > 0; }
    bool canGoForward() const { return current_ + 1 < places_.size(); }
    // The place shown now; nothing before the first visit.
    const VisitedPlace* current() const { return places_.empty() ? nullptr : &places_[current_]; }
    // Forgets every place of a tab, whose tree now shows another store.
    void forgetTab(std::int32_t tab);

private:
    std::vector<VisitedPlace> places_;
    std::size_t current_ = 0; // into places_, when it holds any
};

} // namespace tarnel
