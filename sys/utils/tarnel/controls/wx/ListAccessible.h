// A list as a screen reader sees it: a table with its column headers, its rows of named cells and
// its selected rows, read from the list control itself, so whatever the list shows (sorted,
// filtered, a million rows) is what a reader reads. The current row's moves are told. Where the
// toolkit gives no way in, this does nothing.
#pragma once

#include <memory>
#include <string_view>

class wxListCtrl;
class wxWindow;

namespace tarnel {

class ListAccessible {
public:
    // `rowsArea`: the window that draws the rows and has the keyboard (the list itself, or a
    // child of it under the header).
    ListAccessible(wxListCtrl& list, wxWindow& rowsArea);
    ~ListAccessible();
    ListAccessible(const ListAccessible&) = delete;
    ListAccessible& operator=(const ListAccessible&) = delete;

    void setName(std::u16string_view name);

    struct Platform;

private:
    // Shared with the list's event handlers, which may outlive this while the list goes.
    std::shared_ptr<Platform> platform_;
};

} // namespace tarnel
