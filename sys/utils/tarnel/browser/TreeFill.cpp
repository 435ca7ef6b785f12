#include "TreeFill.h"

#include "MemoryTreeControl.h"

#include "NodeText.h"
#include "TextWriter.h"

#include <memory>
#include <vector>

namespace tarnel {
namespace {

// Attaches a new record to `item`. A refused attach keeps the node without a record, and the
// record is freed; `report` says whether the person is told.
NodeRecord* attachRecord(TreeControl& tree, TreeItem item, NodeState nodeState,
                         std::uint32_t searchOption, std::u16string_view path, bool report,
                         FillContext& context) {
    OwnedRecord record(new NodeRecord, &DeleteRecord);
    record->state = nodeState;
    record->searchOption = searchOption;
    record->setPath(path);
    NodeRecord* attached = record.get();
    if (!tree.adoptRecord(item, std::move(record))) {
        context.lastRecord = nullptr;
        if (report && context.hooks) {
            context.hooks->showMessage(kItemDataError);
        }
        return nullptr;
    }
    context.lastRecord = attached;
    return attached;
}

// Whether a fill on a thread of its own was told to stop, asked every so many attributes and
// values: one entry of a million of them stops as soon as a level of small entries does.
class StopWithin {
public:
    explicit StopWithin(const FillContext& context) : context_(context) {}
    bool stopped() {
        if (--untilAsked_ == 0) {
            untilAsked_ = kPerAsk;
            stopped_ = stopped_ || context_.cancelled();
        }
        return stopped_;
    }

private:
    static constexpr std::size_t kPerAsk = 1024;
    const FillContext& context_;
    std::size_t untilAsked_ = kPerAsk;
    bool stopped_ = false;
};

void addValues(TreeControl& tree, TreeItem attributeNode, KTO_DIR_Entry& entry,
               const KTOString& attributeName, std::uint16_t type, FillContext& context,
               StopWithin& stop) {
    const void* value = nullptr;
    std::uint32_t length = 500;
    std::uint32_t extra = 0;
    for (KTO_STATUS rc = entry.GetFirstValue(attributeName.text(), value, length, extra);
         rc == 0 && !stop.stopped();
         rc = entry.GetNextValue(attributeName.text(), value, length, extra)) {
        char16_t text[kLabelCapacity];
        FormatValueText(type, value, length, text);
        const TreeItem node =
            tree.insertItem(text, attributeNode, InsertAt::Last, {kImageValue, kImageValue});
        attachRecord(tree, node, NodeState::Leaf, 0, {}, false, context);
        length = 50;
    }
}

// False when told to stop on the way.
bool addAttributes(TreeControl& tree, TreeItem entryNode, KTO_DIR_Entry& entry,
                   FillContext& context) {
    StopWithin stop(context);
    KTOString attributeName(u"llll");
    KTOString second;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    if (entry.GetFirstAttribute(attributeName, second, type, count) != 0) {
        const TreeItem placeholder = tree.insertItem(kPlaceholderLabel, entryNode, InsertAt::Last);
        attachRecord(tree, placeholder, NodeState::Placeholder, 0, {}, false, context);
        return true;
    }
    do {
        if (stop.stopped()) {
            return false;
        }
        const KTO_DIR_Attribute* descriptor = entry.GetAttribute(attributeName.text());
        char16_t label[kAttributeLabelCapacity];
        TextWriter(label).text(u" ").visible(attributeName.view());
        const int image =
            descriptor && descriptor->flagWord ? kImageFlaggedAttribute : kImageAttribute;
        const TreeItem node = tree.insertItem(label, entryNode, InsertAt::Last, {image, image});
        attachRecord(tree, node, NodeState::Leaf, 0, {}, true, context);
        addValues(tree, node, entry, attributeName, type, context, stop);
    } while (entry.GetNextAttribute(attributeName, second, type, count) == 0);
    return !stop.stopped();
}

} // namespace

namespace {

// One level below `parent`; `searched` gets the status of the level's search.
std::size_t fillLevel(TreeItem parent, std::u16string_view baseDn, TreeControl& tree,
                      FillContext& context, KTO_STATUS& searched) {
    const std::u16string base(baseDn); // the helper wants a terminated string
    KTO_DIR_Entry entry;
    KTOString relativeName;
    KTO_DIR_SearchHelper search(context.directory, 1, base.c_str(), context.searchOption, u"*",
                                u"*");
    std::uint32_t found = 0;
    searched = search.Search(found);
    if (searched < 0) {
        return 0;
    }
    const FillScope fill(tree);
    std::size_t added = 0;
    KTOString fullDn; // one DN's room for the whole level
    KTO_STATUS rc = search.GetFirstEntry(relativeName, entry);
    for (; rc == 0; rc = search.GetNextEntry(relativeName, entry)) {
        if (context.cancelled()) {
            return added; // whoever stops a fill throws its nodes away
        }
        if (context.entriesRead) {
            context.entriesRead->fetch_add(1, std::memory_order_relaxed);
        }
        // Appending escapes the name, at the root too, so every DN names its own entry.
        fullDn = baseDn;
        fullDn.appendDistinguishedName(relativeName.view());
        entry.SetDN(fullDn);

        char16_t label[kLabelCapacity];
        FormatEntryLabel(entry, relativeName.view(), label);
        const TreeItem node =
            tree.insertItem(label, parent, InsertAt::Sorted, {kImageEntry, kImageEntry});
        attachRecord(tree, node, NodeState::EntryUnfilled, context.searchOption, entry.dn.view(),
                     true, context);
        if (!addAttributes(tree, node, entry, context)) {
            return added; // whoever stops a fill throws its nodes away
        }
        ++added;
    }
    if (rc < 0) {
        context.noteFailure(rc); // the level stopped before its end
    }
    return added;
}

} // namespace

std::size_t FillTree(TreeItem parent, std::u16string_view baseDn, TreeControl& tree,
                     FillContext& context) {
    KTO_STATUS searched = KTO_OK;
    return fillLevel(parent, baseDn, tree, context, searched);
}

std::size_t FillExpansion(TreeItem parent, std::u16string_view baseDn, TreeControl& tree,
                          FillContext& context) {
    KTO_STATUS searched = KTO_OK;
    const std::size_t added = fillLevel(parent, baseDn, tree, context, searched);
    if (searched < 0) {
        context.noteFailure(searched);
    }
    return added;
}

void OnExpanding(TreeItem node, TreeControl& tree, FillContext& context) {
    if (!node) {
        return;
    }
    DropPlaceholder(tree, node);
    if (NodeRecord* record = tree.itemData(node);
        record && record->state == NodeState::EntryUnfilled) {
        record->state = NodeState::EntryFilled;
        tree.setItemData(node, record);
        FillContext below = context;
        below.searchOption = record->searchOption;
        KTO_STATUS searched = KTO_OK;
        fillLevel(node, record->dn(), tree, below, searched);
        if (searched < 0) {
            below.noteFailure(searched); // quiet, but what shows below the node is not all
        }
        context.lastRecord = below.lastRecord;
        context.failure = below.failure;
    }
    tree.sortChildren(node);
}

std::size_t MoveLevel(TreeControl& from, TreeItem fromParent, TreeControl& to, TreeItem toParent) {
    const FillScope fill(to);
    if (MemoryTreeControl* source = from.memoryNodes()) {
        if (MemoryTreeControl* target = to.memoryNodes(); target && target != source) {
            return target->adoptChildren(*source, fromParent, toParent);
        }
    }
    // Only a tree that owns its records can hand them on; it has none otherwise.
    const MemoryTreeControl* owner = from.memoryNodes();
    const RecordDeleter deleter = owner ? owner->recordDeleter() : nullptr;
    std::size_t moved = 0;
    // Each node with its place in both trees; an explicit stack, whatever the depth.
    std::vector<std::pair<TreeItem, TreeItem>> pending;
    const auto moveChildren = [&](TreeItem source, TreeItem target) {
        for (TreeItem child = from.firstChild(source); child; child = from.nextSibling(child)) {
            const NodeImages images{from.image(child), from.image(child)};
            const TreeItem copy = to.insertItem(from.label(child), target, InsertAt::Last, images);
            if (NodeRecord* record = from.itemData(child); record && deleter) {
                from.setItemData(child, nullptr); // the record is the new node's now
                to.adoptRecord(copy, OwnedRecord(record, deleter));
            }
            pending.emplace_back(child, copy);
        }
    };
    moveChildren(fromParent, toParent);
    while (!pending.empty()) {
        const auto [source, target] = pending.back();
        pending.pop_back();
        ++moved;
        moveChildren(source, target);
    }
    return moved;
}

void DeleteRecord(NodeRecord* record) noexcept {
    delete record;
}

void DropPlaceholder(TreeControl& tree, TreeItem node) {
    if (const TreeItem child = tree.firstChild(node)) {
        const NodeRecord* childRecord = tree.itemData(child);
        if (childRecord && childRecord->state == NodeState::Placeholder) {
            tree.deleteItem(child); // and with it its record
        }
    }
}

} // namespace tarnel
