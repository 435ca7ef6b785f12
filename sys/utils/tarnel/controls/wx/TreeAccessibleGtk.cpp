// The tree's accessible object for GTK's accessibility layer (ATK, read by screen readers over
// AT-SPI). The tree draws its own rows, so GTK knows of none: the widget's accessible is
// replaced by one whose children are the open rows, made when a reader asks for them and
// forgotten when their node goes. The rows are many (a level may hold 100,000), so the tree says
// it manages its descendants, as GTK's own tree view does, and readers follow the current row
// by its events rather than walking them all.
#include "TreeAccessible.h"

#include "GtkAccessibleHook.h"
#include "WxText.h"

#include <wx/window.h>

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <unordered_map>

namespace {

// `parent` has to come first so that a pointer to this is also a pointer to the GTK type it
// extends. `owner` is borrowed: the TreeAccessible destructor clears it, as the widget may hold
// this longer.
struct TarnelTreeAccessible {
    GtkContainerAccessible parent;
    tarnel::TreeAccessible* owner;
};
struct TarnelTreeAccessibleClass {
    GtkContainerAccessibleClass parent_class;
};

// A row stands for a node, not for a place: `node` is the TreeItem's value, and its place is
// looked up at each asking, so rows opened above it need no renumbering here. `name` is owned and
// holds the last text given out.
struct TarnelTreeRow {
    AtkObject parent;
    tarnel::TreeAccessible* owner;
    std::uintptr_t node;
    gchar* name;
};
struct TarnelTreeRowClass {
    AtkObjectClass parent_class;
};

G_DEFINE_TYPE(TarnelTreeAccessible, tarnel_tree_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)
G_DEFINE_TYPE(TarnelTreeRow, tarnel_tree_row, ATK_TYPE_OBJECT)

TarnelTreeRow* rowObjectFor(tarnel::TreeAccessible& owner, tarnel::TreeItem item);

// The row's present place, or a negative number when the row was forgotten, its node is gone or it
// is not among the open rows. contains comes first so that rowOf is asked of living nodes alone.
long rowIndexOf(const TarnelTreeRow* row) {
    if (row->owner == nullptr || !row->owner->tree().contains(tarnel::TreeItem{row->node})) {
        return -1;
    }
    return row->owner->rows().rowOf(tarnel::TreeItem{row->node});
}

// The rows.

const gchar* rowName(AtkObject* object) {
    auto* row = reinterpret_cast<TarnelTreeRow*>(object);
    const long index = rowIndexOf(row);
    // The last name is freed here, so a name given to a reader holds until the next asking. A row
    // without a place gets an empty string, never null.
    g_free(row->name);
    row->name = nullptr;
    if (index >= 0) {
        const wxString name =
            tarnel::toWx(spokenName(row->owner->speech().row(index), row->owner->words()));
        row->name = g_strdup(name.utf8_str());
    }
    return row->name != nullptr ? row->name : "";
}

gint rowIndexInParent(AtkObject* object) {
    const long index = rowIndexOf(reinterpret_cast<TarnelTreeRow*>(object));
    return index > G_MAXINT ? -1 : static_cast<gint>(index);
}

AtkStateSet* rowStates(AtkObject* object) {
    AtkStateSet* states = ATK_OBJECT_CLASS(tarnel_tree_row_parent_class)->ref_state_set(object);
    auto* row = reinterpret_cast<TarnelTreeRow*>(object);
    const long index = rowIndexOf(row);
    // A row hidden under a closed node is told as defunct too, though its node lives; once it is
    // open again the same object answers normally.
    if (index < 0) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    for (AtkStateType always : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE,
                                ATK_STATE_SHOWING, ATK_STATE_SELECTABLE, ATK_STATE_FOCUSABLE}) {
        atk_state_set_add_state(states, always);
    }
    const tarnel::SpokenRow spoken = row->owner->speech().row(index);
    if (spoken.expandable) {
        atk_state_set_add_state(states, ATK_STATE_EXPANDABLE);
        if (spoken.expanded) {
            atk_state_set_add_state(states, ATK_STATE_EXPANDED);
        }
    }
    // The tree has a single current row: it is selected whether or not the tree has the keyboard,
    // and focused only while it has.
    if (row->owner->current() == tarnel::TreeItem{row->node}) {
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
        if (row->owner->focused()) {
            atk_state_set_add_state(states, ATK_STATE_FOCUSED);
        }
    }
    return states;
}

AtkAttributeSet* rowAttributes(AtkObject* object) {
    auto* row = reinterpret_cast<TarnelTreeRow*>(object);
    const long index = rowIndexOf(row);
    if (index < 0) {
        return nullptr;
    }
    const tarnel::SpokenRow spoken = row->owner->speech().row(index);
    AtkAttributeSet* attributes = nullptr;
    // The reader frees the set with ATK's own function, so the struct and both strings come from
    // GLib's allocator. Prepending turns the order round: level 1, position 2 of 7 siblings gives
    // setsize 7, posinset 2, level 1.
    const auto add = [&attributes](const char* name, std::size_t value) {
        auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
        attribute->name = g_strdup(name);
        attribute->value = g_strdup(std::to_string(value).c_str());
        attributes = g_slist_prepend(attributes, attribute);
    };
    add("level", spoken.level);
    add("posinset", spoken.position);
    add("setsize", spoken.siblings);
    return attributes;
}

void rowFinalize(GObject* object) {
    g_free(reinterpret_cast<TarnelTreeRow*>(object)->name);
    G_OBJECT_CLASS(tarnel_tree_row_parent_class)->finalize(object);
}

void tarnel_tree_row_class_init(TarnelTreeRowClass* type) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(type);
    atk->get_name = rowName;
    atk->get_index_in_parent = rowIndexInParent;
    atk->ref_state_set = rowStates;
    atk->get_attributes = rowAttributes;
    G_OBJECT_CLASS(type)->finalize = rowFinalize;
}

void tarnel_tree_row_init(TarnelTreeRow* row) {
    row->owner = nullptr;
    row->node = 0;
    row->name = nullptr;
}

// The tree.

gint treeChildCount(AtkObject* object) {
    const tarnel::TreeAccessible* owner = reinterpret_cast<TarnelTreeAccessible*>(object)->owner;
    if (owner == nullptr) {
        return 0;
    }
    const std::size_t count = owner->rows().rows().size();
    return count > G_MAXINT ? G_MAXINT : static_cast<gint>(count);
}

AtkObject* treeChild(AtkObject* object, gint index) {
    tarnel::TreeAccessible* owner = reinterpret_cast<TarnelTreeAccessible*>(object)->owner;
    if (owner == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= owner->rows().rows().size()) {
        return nullptr;
    }
    const tarnel::TreeItem item{owner->rows().rows()[static_cast<std::size_t>(index)].node};
    // The map keeps its reference; ref_child must return a new one for the reader to drop.
    return ATK_OBJECT(g_object_ref(rowObjectFor(*owner, item)));
}

AtkStateSet* treeStates(AtkObject* object) {
    AtkStateSet* states =
        ATK_OBJECT_CLASS(tarnel_tree_accessible_parent_class)->ref_state_set(object);
    atk_state_set_add_state(states, ATK_STATE_MANAGES_DESCENDANTS);
    return states;
}

void treeInitialize(AtkObject* object, gpointer data) {
    ATK_OBJECT_CLASS(tarnel_tree_accessible_parent_class)->initialize(object, data);
    object->role = ATK_ROLE_TREE;
}

void tarnel_tree_accessible_class_init(TarnelTreeAccessibleClass* type) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(type);
    atk->get_n_children = treeChildCount;
    atk->ref_child = treeChild;
    atk->ref_state_set = treeStates;
    atk->initialize = treeInitialize;
}

void tarnel_tree_accessible_init(TarnelTreeAccessible* tree) {
    tree->owner = nullptr;
}

} // namespace

namespace tarnel {

// Comes after the row type it holds and before rowObjectFor, which needs it whole. The map owns
// one reference to each row, keyed by node value.
struct TreeAccessible::Platform {
    TarnelTreeAccessible* tree = nullptr; // the widget holds the reference
    std::unordered_map<std::uintptr_t, TarnelTreeRow*> rows;

    // Looks without making a row, for changes that matter just to a row already handed out.
    TarnelTreeRow* cached(TreeItem item) const {
        const auto found = rows.find(item.value);
        return found == rows.end() ? nullptr : found->second;
    }
    // The owner goes before the signal, so a listener that asks back finds the row without a
    // place. The caller takes the entry out of the map, whose pointer may dangle once the
    // reference is dropped.
    void forget(TarnelTreeRow* row) {
        row->owner = nullptr;
        atk_object_notify_state_change(ATK_OBJECT(row), ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(row);
    }
};

} // namespace tarnel

namespace {

// Returns a pointer borrowed from the map, made on first asking. Known rows are returned before
// the bound is tested, so just a new row can empty the map: with 4,096 held, the next new one
// leaves itself alone in it. Don't keep the pointer across another call without a reference.
TarnelTreeRow* rowObjectFor(tarnel::TreeAccessible& owner, tarnel::TreeItem item) {
    tarnel::TreeAccessible::Platform& platform = *owner.platformPart();
    if (TarnelTreeRow* known = platform.cached(item)) {
        return known;
    }
    // A walk through a long tree leaves many rows behind; past a bound they go.
    constexpr std::size_t kMostRows = 4096;
    if (platform.rows.size() >= kMostRows) {
        for (const auto& [node, row] : platform.rows) {
            platform.forget(row);
        }
        platform.rows.clear();
    }
    auto* row = static_cast<TarnelTreeRow*>(g_object_new(tarnel_tree_row_get_type(), nullptr));
    row->owner = &owner;
    row->node = item.value;
    atk_object_set_role(ATK_OBJECT(row), ATK_ROLE_TREE_ITEM);
    atk_object_set_parent(ATK_OBJECT(row), ATK_OBJECT(platform.tree));
    platform.rows.emplace(item.value, row);
    return row;
}

} // namespace

namespace tarnel {

TreeAccessible::TreeAccessible(wxWindow& window, const MemoryTreeControl& tree,
                               const OpenRows& rows)
    : tree_(tree), rows_(rows), speech_(tree, rows), platform_(std::make_unique<Platform>()) {
    // The widget the rows are drawn on, where wx made one, else the outer one. Without a widget
    // the tree stays null and the later calls keep their state but signal nothing.
    GtkWidget* widget = window.m_wxwindow != nullptr ? window.m_wxwindow : window.m_widget;
    if (widget == nullptr) {
        return;
    }
    auto* accessible = static_cast<TarnelTreeAccessible*>(
        g_object_new(tarnel_tree_accessible_get_type(), "widget", widget, nullptr));
    atk_object_initialize(ATK_OBJECT(accessible), widget);
    accessible->owner = this;
    platform_->tree = accessible;
    gtk::useAccessible(widget, ATK_OBJECT(accessible));
    g_object_unref(accessible);
}

// A reader or the widget may hold these objects longer than this lives, so each one's way back
// here is cut; they then answer as defunct or empty.
TreeAccessible::~TreeAccessible() {
    for (const auto& [node, row] : platform_->rows) {
        platform_->forget(row);
    }
    if (platform_->tree != nullptr) {
        platform_->tree->owner = nullptr;
    }
}

void TreeAccessible::setName(std::u16string_view name) {
    if (platform_->tree != nullptr) {
        atk_object_set_name(ATK_OBJECT(platform_->tree), toWx(name).utf8_str());
    }
}

void TreeAccessible::setWords(RowSpeechWords words) {
    words_ = std::move(words);
}

void TreeAccessible::rowsChanged() {
    // The speech hears first, since a reader answering the signals below asks it for names.
    speech_.changed();
    // Rows gone with their node go now; a row only hidden below a closed node says so when asked.
    for (auto row = platform_->rows.begin(); row != platform_->rows.end();) {
        if (!tree_.contains(TreeItem{row->first})) {
            platform_->forget(row->second);
            row = platform_->rows.erase(row);
        } else {
            ++row;
        }
    }
    if (platform_->tree != nullptr) {
        g_signal_emit_by_name(platform_->tree, "visible-data-changed");
    }
}

void TreeAccessible::selectionMoved(TreeItem from, TreeItem to) {
    // Stored before the signals, because rowStates reads it when a reader asks back.
    current_ = to;
    // The old row is told before rowObjectFor runs, which may empty the map and release it.
    if (TarnelTreeRow* before = platform_->cached(from)) {
        atk_object_notify_state_change(ATK_OBJECT(before), ATK_STATE_SELECTED, FALSE);
        atk_object_notify_state_change(ATK_OBJECT(before), ATK_STATE_FOCUSED, FALSE);
    }
    // Its place is not looked for here: that can mean working out every row again, once a
    // move, where a reader asks for it only when it reads the row.
    if (!to || platform_->tree == nullptr) {
        return;
    }
    TarnelTreeRow* now = rowObjectFor(*this, to);
    atk_object_notify_state_change(ATK_OBJECT(now), ATK_STATE_SELECTED, TRUE);
    if (focused_) {
        atk_object_notify_state_change(ATK_OBJECT(now), ATK_STATE_FOCUSED, TRUE);
        g_signal_emit_by_name(platform_->tree, "active-descendant-changed", now);
    }
}

void TreeAccessible::openChanged(TreeItem item) {
    speech_.changed();
    if (TarnelTreeRow* row = platform_->cached(item)) {
        // The mark has to be set already when this is called. The name holds the open state too,
        // so readers are told to fetch it again.
        const bool open = rows_.has(item, OpenRows::kOpen);
        atk_object_notify_state_change(ATK_OBJECT(row), ATK_STATE_EXPANDED, open ? TRUE : FALSE);
        g_object_notify(G_OBJECT(row), "accessible-name");
    }
}

void TreeAccessible::focusChanged(bool focused, TreeItem current) {
    focused_ = focused;
    current_ = current;
    if (!current || platform_->tree == nullptr) {
        return;
    }
    // Losing the keyboard clears the focused state but leaves the row selected; gaining it names
    // the row as active, for readers that follow the tree by that signal.
    TarnelTreeRow* row = rowObjectFor(*this, current);
    atk_object_notify_state_change(ATK_OBJECT(row), ATK_STATE_FOCUSED, focused ? TRUE : FALSE);
    if (focused) {
        g_signal_emit_by_name(platform_->tree, "active-descendant-changed", row);
    }
}

} // namespace tarnel
