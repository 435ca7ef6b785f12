/*
 * Keeps the visited places in one row with an index to the place shown. Visiting cuts off what
 * lies ahead and appends, while stepping back or forward moves the index alone. While the row
 * holds places the index lies inside it, and it is 0 when there are none.
 */
#include "History.h"

#include <algorithm>
#include <utility>

namespace tarnel {

void History::visit(VisitedPlace place) {
    if (const VisitedPlace* now = current(); now && *now == place) {
        return;
    }
    if (!places_.empty()) {
        places_.erase(places_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, places_.end());
    }
    places_.push_back(std::move(place));
    if (places_.size() > kMostPlaces) {
        places_.erase(places_.begin());
    }
    current_ = places_.size() - 1;
}

std::optional<VisitedPlace> History::back() {
    if (!canGoBack()) {
        return std::nullopt;
    }
    --current_;
    return places_[current_];
}

std::optional<VisitedPlace> History::forward() {
    if (!canGoForward()) {
        return std::nullopt;
    }
    ++current_;
    return places_[current_];
}

void History::forgetTab(std::int32_t tab) {
    if (places_.empty()) {
        return;
    }
    // The current place keeps its position among those that stay.
    const auto kept = static_cast<std::size_t>(
        std::count_if(places_.begin(), places_.begin() + static_cast<std::ptrdiff_t>(current_),
                      [tab](const VisitedPlace& place) { return place.tab != tab; }));
    // Erased after the count, which needs the old index: with tabs 1, 2, 1, 3 and current_ 2,
    // forgetting tab 2 leaves 1, 1, 3 and current_ 1, the same place.
    places_.erase(std::remove_if(places_.begin(), places_.end(),
                                 [tab](const VisitedPlace& place) { return place.tab == tab; }),
                  places_.end());
    // If the current place and those after it all go, kept equals the new size, so the last place
    // left becomes current.
    current_ = places_.empty() ? 0 : std::min(kept, places_.size() - 1);
}

} // namespace tarnel
