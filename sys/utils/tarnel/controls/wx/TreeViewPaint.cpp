// How the tree draws the rows on screen: lines, buttons, images, labels and the selection.
#include "TreeView.h"

#include "WxText.h"

#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

namespace tarnel {

// Draws only the rows the update region touches. PrepareDC moves the dc's origin by the scroll
// position, so everything below is drawn in unscrolled units, where row n starts at n *
// rowHeight_; the update box comes in window units and is converted to match.
void CTreeCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PrepareDC(dc);
    const std::vector<Row>& all = rows();
    const wxRect update = GetUpdateRegion().GetBox();
    const wxPoint top = CalcUnscrolledPosition(update.GetTopLeft());
    const wxPoint bottom = CalcUnscrolledPosition(update.GetBottomRight());

    dc.SetBrush(GetBackgroundColour());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(top.x, top.y, update.width, update.height);

    // With rows 18 high, an update box from 40 to 100 gives rows 2 to 5. An empty tree makes last
    // -1, so the loop does not run.
    const long first = std::max(0, top.y / rowHeight_);
    const long last =
        std::min(static_cast<long>(all.size()) - 1, static_cast<long>(bottom.y / rowHeight_));
    const TreeItem selected = selection();
    const bool focused = HasFocus();
    wxRendererNative& renderer = wxRendererNative::Get();
    const wxFont normal = GetFont();
    const wxFont bold = normal.Bold();
    const wxPen linePen(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT), 1, wxPENSTYLE_DOT);
    int widest = widestRow_;
    for (long index = first; index <= last; ++index) {
        const Row& row = all[static_cast<std::size_t>(index)];
        const TreeItem item{row.node};
        const int y = static_cast<int>(index) * rowHeight_;
        const int middle = y + rowHeight_ / 2;
        int x = levelStart(row.depth);
        if (row.depth > 0) {
            // The line from the parent down past this row, and across to it.
            const int lineX = buttonRect(row, index).GetX() + FromDIP(4);
            dc.SetPen(linePen);
            // A last child's vertical line stops at the middle of its row and forms the corner;
            // otherwise it runs on to the next row.
            const bool lastChild = !model_.nextSibling(item);
            dc.DrawLine(lineX, y, lineX, lastChild ? middle : y + rowHeight_);
            dc.DrawLine(lineX, middle, x - 1, middle);
            // Lines of ancestors that have siblings still to come.
            Row ancestor = row;
            // For a row at depth 3, up starts at its parent and ancestor.depth becomes 2, then 1;
            // the walk ends before depth 0, which has no lines. ancestor is a copy, and index
            // stays this row's, so the lines fall within this row.
            for (TreeItem up = model_.parent(item); ancestor.depth > 1; up = model_.parent(up)) {
                --ancestor.depth;
                if (model_.nextSibling(up)) {
                    const int upX = buttonRect(ancestor, index).GetX() + FromDIP(4);
                    dc.DrawLine(upX, y, upX, y + rowHeight_);
                }
            }
            if (hasButton(row)) {
                renderer.DrawTreeItemButton(this, dc, buttonRect(row, index),
                                            hasMark(item, kOpen) ? int{wxCONTROL_EXPANDED} : 0);
            }
        }
        const bool isSelected = item == selected;
        const int image = isSelected && model_.selectedImage(item) != kNoImage
                              ? model_.selectedImage(item)
                              : GetItemImage(toId(item));
        // An index outside the image list, or no list at all, leaves the image out; the label is
        // drawn either way.
        if (images_ != nullptr && image >= 0 && image < images_->GetImageCount()) {
            images_->Draw(image, dc, x, y + (rowHeight_ - images_->GetSize().y) / 2,
                          wxIMAGELIST_DRAW_TRANSPARENT);
        }
        x = textStart(row);
        dc.SetFont(hasMark(item, kBold) ? bold : normal);
        const wxString text = toWx(model_.labelView(item));
        const wxSize extent = dc.GetTextExtent(text);
        // A label 50 wide at x 40 gets a rectangle from 38, 56 wide, with its right edge at 93;
        // the row then counts as 96 wide.
        const wxRect textRect(x - kTextGap + 1, y, extent.x + 2 * kTextGap, rowHeight_);
        if (isSelected) {
            renderer.DrawItemSelectionRect(
                this, dc, textRect, wxCONTROL_SELECTED | (focused ? int{wxCONTROL_FOCUSED} : 0));
            dc.SetTextForeground(wxSystemSettings::GetColour(focused ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                                     : wxSYS_COLOUR_LISTBOXTEXT));
        } else {
            dc.SetTextForeground(GetForegroundColour());
        }
        dc.DrawText(text, x, y + (rowHeight_ - extent.y) / 2);
        widest = std::max(widest, textRect.GetRight() + kTextGap);
    }
    // Widths are learned only from rows drawn so far, so scrolling to a longer label can widen the
    // scroll range.
    if (widest > widestRow_) {
        widestRow_ = widest;
        sizeStale_ = true;
    }
    if (sizeStale_) {
        CallAfter([this] { syncSize(); }); // the scroll bars change after the paint, not in it
    }
}

} // namespace tarnel
