// The tree as a screen reader sees it: a tree whose children are its open rows, each named with
// its level, open state and place ("Contexts, level 1, closed, 2 of 7"), and told when the
// current row moves, opens or closes. The toolkit's accessibility layer is reached in one file
// per platform; where there is none, this does nothing.
#pragma once

#include "RowSpeech.h"

#include <memory>
#include <string_view>

class wxWindow;

namespace tarnel {

class TreeAccessible {
public:
    TreeAccessible(wxWindow& window, const MemoryTreeControl& tree, const OpenRows& rows);
    ~TreeAccessible();
    TreeAccessible(const TreeAccessible&) = delete;
    TreeAccessible& operator=(const TreeAccessible&) = delete;

    // The tree's own name ("Directory") and the words around each row's label.
    void setName(std::u16string_view name);
    void setWords(RowSpeechWords words);
    // The rows were worked out again (opened, closed, filled, emptied).
    void rowsChanged();
    // The current row moved from one node to another (either may be none).
    void selectionMoved(TreeItem from, TreeItem to);
    // A node opened or closed.
    void openChanged(TreeItem item);
    void focusChanged(bool focused, TreeItem current);

    // For the platform's side.
    struct Platform;
    const RowSpeech& speech() const { return speech_; }
    const RowSpeechWords& words() const { return words_; }
    const MemoryTreeControl& tree() const { return tree_; }
    const OpenRows& rows() const { return rows_; }
    bool focused() const { return focused_; }
    TreeItem current() const { return current_; }
    Platform* platformPart() const { return platform_.get(); }

private:
    const MemoryTreeControl& tree_;
    const OpenRows& rows_;
    RowSpeech speech_;
    RowSpeechWords words_;
    bool focused_ = false;
    TreeItem current_;
    std::unique_ptr<Platform> platform_;
};

} // namespace tarnel
