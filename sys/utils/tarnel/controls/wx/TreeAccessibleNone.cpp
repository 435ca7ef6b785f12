// Where the toolkit gives no way in, the tree keeps its words and tells no one.
#include "TreeAccessible.h"

namespace tarnel {

struct TreeAccessible::Platform {};

TreeAccessible::TreeAccessible(wxWindow&, const MemoryTreeControl& tree, const OpenRows& rows)
    : tree_(tree), rows_(rows), speech_(tree, rows) {}
TreeAccessible::~TreeAccessible() = default;
void TreeAccessible::setName(std::u16string_view) {}
void TreeAccessible::setWords(RowSpeechWords words) {
    words_ = std::move(words);
}
void TreeAccessible::rowsChanged() {
    speech_.changed();
}
void TreeAccessible::selectionMoved(TreeItem, TreeItem to) {
    current_ = to;
}
void TreeAccessible::openChanged(TreeItem) {
    speech_.changed();
}
void TreeAccessible::focusChanged(bool focused, TreeItem) {
    focused_ = focused;
}

} // namespace tarnel
