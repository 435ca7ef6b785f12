// The list's accessible object for GTK's accessibility layer: a table over the list control's
// rows area. Cells are made when a reader asks for them and stand for a place (row, column), not
// a row's content, so a sort or a refresh needs no bookkeeping: a cell's name is read from the
// list when asked, and a place past the last row is gone.
#include "ListAccessible.h"

#include "GtkAccessibleHook.h"
#include "WxText.h"

#include <wx/listctrl.h>

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <memory>
#include <unordered_map>

namespace {

// GObject instances are plain C structs, and `parent` must stay the first member: the casts
// between AtkObject and this type rely on both starting at the same address. `owner` is a bare
// pointer that the ListAccessible destructor sets back to null, since the widget may keep the
// table longer.
struct TarnelListAccessible {
    GtkContainerAccessible parent;
    tarnel::ListAccessible::Platform* owner;
};
struct TarnelListAccessibleClass {
    GtkContainerAccessibleClass parent_class;
};

// One place in the table. `owner` goes null when the cell is forgotten, after which a reader that
// still holds the cell gets an empty name, index -1 and the defunct state. `name` is owned here
// and keeps the last text handed to a reader.
struct TarnelListCell {
    AtkObject parent;
    tarnel::ListAccessible::Platform* owner;
    long row;
    int column;
    gchar* name;
};
struct TarnelListCellClass {
    AtkObjectClass parent_class;
};

void tarnelListTableInit(AtkTableIface* table);

G_DEFINE_TYPE_WITH_CODE(TarnelListAccessible, tarnel_list_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE, tarnelListTableInit))
G_DEFINE_TYPE(TarnelListCell, tarnel_list_cell, ATK_TYPE_OBJECT)

} // namespace

namespace tarnel {

// The state shared by the table, its cells and the list's event handlers. Both maps own one
// reference to each object in them; the cells are keyed by indexOf, the headers by column.
struct ListAccessible::Platform {
    wxListCtrl& list;
    TarnelListAccessible* table = nullptr; // the widget holds the reference
    std::unordered_map<long, TarnelListCell*> cells;
    std::unordered_map<int, AtkObject*> headers;
    bool focused = false;
    // The list's current row as its events last said: asking the list would walk every row.
    long current = -1;

    explicit Platform(wxListCtrl& of) : list(of) {}

    long rowCount() const { return list.GetItemCount(); }
    int columnCount() const { return list.GetColumnCount(); }
    long focusedRow() const { return current < rowCount() ? current : -1; }
    bool selected(long row) const { return list.GetItemState(row, wxLIST_STATE_SELECTED) != 0; }
    wxString header(int column) const {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        return list.GetColumn(column, item) ? item.GetText() : wxString();
    }
    // Cells are numbered row by row. With 5 columns, row 3, column 2 is 3 * 5 + 2 = 17, and
    // tableRowAtIndex and tableColumnAtIndex go back by 17 / 5 = 3 and 17 % 5 = 2.
    long indexOf(long row, int column) const { return row * columnCount() + column; }

    TarnelListCell* cell(long row, int column);
    AtkObject* headerObject(int column);
    void forgetAll();
    void focusMoved();
};

} // namespace tarnel

namespace {

using Platform = tarnel::ListAccessible::Platform;

// Asked anew each time, as rows and columns can go while a reader holds the cell. The owner is
// tested first, since the rest reads through it.
bool cellLive(const TarnelListCell* cell) {
    return cell->owner != nullptr && cell->row < cell->owner->rowCount() &&
           cell->column < cell->owner->columnCount();
}

// The cells.

const gchar* cellName(AtkObject* object) {
    auto* cell = reinterpret_cast<TarnelListCell*>(object);
    // ATK's caller does not free the name, so the cell keeps it: the pointer holds until the name
    // is next asked for or the cell is finalized.
    g_free(cell->name);
    cell->name = nullptr;
    if (cellLive(cell)) {
        cell->name = g_strdup(cell->owner->list.GetItemText(cell->row, cell->column).utf8_str());
    }
    return cell->name != nullptr ? cell->name : "";
}

gint cellIndexInParent(AtkObject* object) {
    auto* cell = reinterpret_cast<TarnelListCell*>(object);
    if (!cellLive(cell)) {
        return -1;
    }
    const long index = cell->owner->indexOf(cell->row, cell->column);
    return index > G_MAXINT ? -1 : static_cast<gint>(index);
}

AtkStateSet* cellStates(AtkObject* object) {
    AtkStateSet* states = ATK_OBJECT_CLASS(tarnel_list_cell_parent_class)->ref_state_set(object);
    auto* cell = reinterpret_cast<TarnelListCell*>(object);
    if (!cellLive(cell)) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    for (AtkStateType always :
         {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING,
          ATK_STATE_SELECTABLE, ATK_STATE_FOCUSABLE, ATK_STATE_TRANSIENT}) {
        atk_state_set_add_state(states, always);
    }
    // Selection belongs to the row, so each cell of a selected row says it; focus is given to
    // column 0 alone, the cell focusMoved announces.
    if (cell->owner->selected(cell->row)) {
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
    }
    if (cell->owner->focused && cell->column == 0 && cell->row == cell->owner->focusedRow()) {
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

void cellFinalize(GObject* object) {
    g_free(reinterpret_cast<TarnelListCell*>(object)->name);
    G_OBJECT_CLASS(tarnel_list_cell_parent_class)->finalize(object);
}

void tarnel_list_cell_class_init(TarnelListCellClass* type) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(type);
    atk->get_name = cellName;
    atk->get_index_in_parent = cellIndexInParent;
    atk->ref_state_set = cellStates;
    G_OBJECT_CLASS(type)->finalize = cellFinalize;
}

void tarnel_list_cell_init(TarnelListCell* cell) {
    cell->owner = nullptr;
    cell->row = 0;
    cell->column = 0;
    cell->name = nullptr;
}

// The table.

Platform* ownerOf(AtkObject* object) {
    return reinterpret_cast<TarnelListAccessible*>(object)->owner;
}
Platform* ownerOf(AtkTable* table) {
    return ownerOf(ATK_OBJECT(table));
}

// Counts beyond a gint stop at G_MAXINT and negative ones at 0: where long has 64 bits, a million
// rows of 3,000 columns is 3,000,000,000 cells and answers 2,147,483,647.
gint clampCount(long count) {
    return count > G_MAXINT ? G_MAXINT : static_cast<gint>(std::max(0L, count));
}

gint tableChildCount(AtkObject* object) {
    const Platform* owner = ownerOf(object);
    return owner == nullptr ? 0 : clampCount(owner->rowCount() * owner->columnCount());
}

AtkObject* tableCellAt(AtkTable* table, gint row, gint column) {
    Platform* owner = ownerOf(table);
    if (owner == nullptr || row < 0 || column < 0 || row >= owner->rowCount() ||
        column >= owner->columnCount()) {
        return nullptr;
    }
    // The map's own reference stays with it; ATK expects ref_at to return a new one, which the
    // reader drops.
    return ATK_OBJECT(g_object_ref(owner->cell(row, column)));
}

AtkObject* tableChild(AtkObject* object, gint index) {
    const Platform* owner = ownerOf(object);
    if (owner == nullptr || owner->columnCount() == 0 || index < 0) {
        return nullptr;
    }
    // The row by row numbering of indexOf undone; an index past the last row is turned away by
    // tableCellAt.
    return tableCellAt(ATK_TABLE(object), index / owner->columnCount(),
                       index % owner->columnCount());
}

AtkStateSet* tableStates(AtkObject* object) {
    AtkStateSet* states =
        ATK_OBJECT_CLASS(tarnel_list_accessible_parent_class)->ref_state_set(object);
    // Tells readers to follow active-descendant-changed instead of keeping every child, which the
    // transient state on the cells goes with.
    atk_state_set_add_state(states, ATK_STATE_MANAGES_DESCENDANTS);
    return states;
}

void tableInitialize(AtkObject* object, gpointer data) {
    ATK_OBJECT_CLASS(tarnel_list_accessible_parent_class)->initialize(object, data);
    object->role = ATK_ROLE_TABLE;
}

gint tableRows(AtkTable* table) {
    const Platform* owner = ownerOf(table);
    return owner == nullptr ? 0 : clampCount(owner->rowCount());
}

gint tableColumns(AtkTable* table) {
    const Platform* owner = ownerOf(table);
    return owner == nullptr ? 0 : owner->columnCount();
}

gint tableIndexAt(AtkTable* table, gint row, gint column) {
    const Platform* owner = ownerOf(table);
    return owner == nullptr ? -1 : clampCount(owner->indexOf(row, column));
}

gint tableRowAtIndex(AtkTable* table, gint index) {
    const Platform* owner = ownerOf(table);
    return owner == nullptr || owner->columnCount() == 0 ? -1 : index / owner->columnCount();
}

gint tableColumnAtIndex(AtkTable* table, gint index) {
    const Platform* owner = ownerOf(table);
    return owner == nullptr || owner->columnCount() == 0 ? -1 : index % owner->columnCount();
}

const gchar* tableColumnDescription(AtkTable* table, gint column) {
    Platform* owner = ownerOf(table);
    if (owner == nullptr || column < 0 || column >= owner->columnCount()) {
        return nullptr;
    }
    return atk_object_get_name(owner->headerObject(column));
}

AtkObject* tableColumnHeader(AtkTable* table, gint column) {
    Platform* owner = ownerOf(table);
    if (owner == nullptr || column < 0 || column >= owner->columnCount()) {
        return nullptr;
    }
    return owner->headerObject(column); // not a new reference, as ATK asks
}

gboolean tableRowSelected(AtkTable* table, gint row) {
    const Platform* owner = ownerOf(table);
    return owner != nullptr && row >= 0 && row < owner->rowCount() && owner->selected(row);
}

gint tableSelectedRows(AtkTable* table, gint** selected) {
    *selected = nullptr;
    const Platform* owner = ownerOf(table);
    if (owner == nullptr) {
        return 0;
    }
    GArray* rows = g_array_new(FALSE, FALSE, sizeof(gint));
    // Walks from selected row to selected row; GetNextItem answers -1 after the last, which ends
    // the loop, as does a row too large for a gint.
    for (long row = owner->list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
         row >= 0 && row <= G_MAXINT;
         row = owner->list.GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        const gint at = static_cast<gint>(row);
        g_array_append_val(rows, at);
    }
    // The count is read before the array is freed: g_array_free with FALSE releases the wrapper
    // alone and leaves the numbers to the caller, who frees them with g_free.
    const gint count = static_cast<gint>(rows->len);
    *selected = reinterpret_cast<gint*>(g_array_free(rows, FALSE));
    return count;
}

void tarnelListTableInit(AtkTableIface* table) {
    table->ref_at = tableCellAt;
    table->get_index_at = tableIndexAt;
    table->get_row_at_index = tableRowAtIndex;
    table->get_column_at_index = tableColumnAtIndex;
    table->get_n_rows = tableRows;
    table->get_n_columns = tableColumns;
    table->get_column_description = tableColumnDescription;
    table->get_column_header = tableColumnHeader;
    table->is_row_selected = tableRowSelected;
    table->get_selected_rows = tableSelectedRows;
}

void tarnel_list_accessible_class_init(TarnelListAccessibleClass* type) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(type);
    atk->get_n_children = tableChildCount;
    atk->ref_child = tableChild;
    atk->ref_state_set = tableStates;
    atk->initialize = tableInitialize;
}

// Null until the ListAccessible constructor sets it, so calls that come during
// atk_object_initialize are answered as for an empty table.
void tarnel_list_accessible_init(TarnelListAccessible* table) {
    table->owner = nullptr;
}

} // namespace

namespace tarnel {

// Gives the cell for a place, made on first asking. The pointer is borrowed from the map: a caller
// that keeps it takes its own reference, as a later call may empty the map.
TarnelListCell* ListAccessible::Platform::cell(long row, int column) {
    // A reader that walks a long list leaves many cells behind; past a bound they go.
    constexpr std::size_t kMostCells = 4096;
    if (cells.size() >= kMostCells) {
        forgetAll();
    }
    const long key = indexOf(row, column);
    if (const auto known = cells.find(key); known != cells.end()) {
        return known->second;
    }
    auto* made = static_cast<TarnelListCell*>(g_object_new(tarnel_list_cell_get_type(), nullptr));
    made->owner = this;
    made->row = row;
    made->column = column;
    atk_object_set_role(ATK_OBJECT(made), ATK_ROLE_TABLE_CELL);
    atk_object_set_parent(ATK_OBJECT(made), ATK_OBJECT(table));
    cells.emplace(key, made);
    return made;
}

// One object per column, kept until the list's accessible goes. The title is set again at each
// asking, so a renamed column is told right.
AtkObject* ListAccessible::Platform::headerObject(int column) {
    AtkObject*& header = headers[column];
    if (header == nullptr) {
        header = ATK_OBJECT(g_object_new(ATK_TYPE_OBJECT, nullptr));
        atk_object_set_role(header, ATK_ROLE_TABLE_COLUMN_HEADER);
        atk_object_set_parent(header, ATK_OBJECT(table));
    }
    atk_object_set_name(header, this->header(column).utf8_str());
    return header;
}

// The owner is cleared before the reference is dropped because a reader may hold another: its cell
// then lives on as defunct and no longer reaches into this object.
void ListAccessible::Platform::forgetAll() {
    for (const auto& [key, made] : cells) {
        made->owner = nullptr;
        g_object_unref(made);
    }
    cells.clear();
}

// Tells readers of the current row, through its first cell. Without a table, a valid row or a
// column there is nothing to name; when the keyboard is elsewhere the cell is reported unfocused
// and no active descendant is announced.
void ListAccessible::Platform::focusMoved() {
    const long row = focusedRow();
    if (table == nullptr || row < 0 || columnCount() == 0) {
        return;
    }
    TarnelListCell* now = cell(row, 0);
    atk_object_notify_state_change(ATK_OBJECT(now), ATK_STATE_FOCUSED, focused ? TRUE : FALSE);
    if (focused) {
        g_signal_emit_by_name(table, "active-descendant-changed", now);
    }
}

ListAccessible::ListAccessible(wxListCtrl& list, wxWindow& rowsArea)
    : platform_(std::make_shared<Platform>(list)) {
    wxWindow* rows = &rowsArea;
    // A window that wx draws itself has an inner drawing widget, m_wxwindow; a native control has
    // just m_widget. With neither, the table stays null, no events are bound and setName does
    // nothing.
    GtkWidget* widget = rows->m_wxwindow != nullptr ? rows->m_wxwindow : rows->m_widget;
    if (widget == nullptr) {
        return;
    }
    auto* table = static_cast<TarnelListAccessible*>(
        g_object_new(tarnel_list_accessible_get_type(), "widget", widget, nullptr));
    atk_object_initialize(ATK_OBJECT(table), widget);
    table->owner = platform_.get();
    platform_->table = table;
    gtk::useAccessible(widget, ATK_OBJECT(table));
    // useAccessible has taken the widget's reference, so the one from g_object_new is given up;
    // `table` in the platform is borrowed from the widget.
    g_object_unref(table);

    // The handlers stay bound after this object goes. A weak pointer lets them find that out,
    // where a shared one would keep the platform and its reference to the list alive.
    const std::weak_ptr<Platform> weak = platform_;
    list.Bind(wxEVT_LIST_ITEM_FOCUSED, [weak](wxListEvent& event) {
        event.Skip();
        if (const auto platform = weak.lock()) {
            platform->current = event.GetIndex();
            platform->focusMoved();
        }
    });
    list.Bind(wxEVT_LIST_ITEM_SELECTED, [weak](wxListEvent& event) {
        event.Skip();
        if (const auto platform = weak.lock(); platform && platform->table != nullptr) {
            g_signal_emit_by_name(platform->table, "selection-changed");
        }
    });
    rows->Bind(wxEVT_SET_FOCUS, [weak](wxFocusEvent& event) {
        event.Skip();
        if (const auto platform = weak.lock()) {
            platform->focused = true;
            platform->focusMoved();
        }
    });
    rows->Bind(wxEVT_KILL_FOCUS, [weak](wxFocusEvent& event) {
        event.Skip();
        if (const auto platform = weak.lock()) {
            platform->focused = false;
        }
    });
}

// Cells and headers lose the maps' references, and the table its owner. The table itself stays
// with the widget and answers as an empty one from then on.
ListAccessible::~ListAccessible() {
    platform_->forgetAll();
    for (const auto& [column, header] : platform_->headers) {
        g_object_unref(header);
    }
    if (platform_->table != nullptr) {
        platform_->table->owner = nullptr;
    }
}

void ListAccessible::setName(std::u16string_view name) {
    if (platform_->table != nullptr) {
        atk_object_set_name(ATK_OBJECT(platform_->table), toWx(name).utf8_str());
    }
}

} // namespace tarnel
