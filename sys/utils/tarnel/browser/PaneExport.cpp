#include "PaneExport.h"

#include "EntryLookup.h"
#include "KtoText.h"
#include "NodeRecord.h"
#include "TreeFill.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>
#include <utility>

namespace tarnel {
namespace {

void endRecord(std::ostream& out) {
    out << "\r\n";
}

std::vector<int> allRows(const ListControl& list) {
    std::vector<int> rows(static_cast<std::size_t>(list.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

const char* kindName(NodeKind kind) {
    switch (kind) {
    case NodeKind::Entry:
        return "entry";
    case NodeKind::Attribute:
        return "attribute";
    case NodeKind::Value:
        return "value";
    case NodeKind::Placeholder:
        return "placeholder";
    default:
        return "";
    }
}

} // namespace

void WriteCsvField(std::ostream& out, std::u16string_view text) {
    const std::string utf8 = kto::toUtf8(text);
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        out << utf8;
        return;
    }
    out << '"';
    for (const char c : utf8) {
        if (c == '"') {
            out << '"';
        }
        out << c;
    }
    out << '"';
}

void WriteListCsv(std::ostream& out, const ListControl& list, std::u16string_view textColumn,
                  const std::vector<int>& rows) {
    WriteCsvField(out, textColumn);
    out << ',';
    WriteCsvField(out, u"Full DN Path");
    endRecord(out);
    for (const int row : rows) {
        WriteCsvField(out, list.columnText(row, 0));
        out << ',';
        WriteCsvField(out, list.columnText(row, 1));
        endRecord(out);
    }
}

void WriteListCsv(std::ostream& out, const ListControl& list, std::u16string_view textColumn) {
    WriteListCsv(out, list, textColumn, allRows(list));
}

std::size_t WriteTreeCsv(std::ostream& out, const TreeControl& tree) {
    std::size_t written = 0;
    out << "level,kind,label,dn";
    endRecord(out);
    // Depth first with an explicit stack, children in the tree's order.
    std::vector<std::pair<TreeItem, int>> pending;
    const auto pushChildren = [&](TreeItem parent, int level) {
        const std::size_t mark = pending.size();
        for (TreeItem child = tree.firstChild(parent); child; child = tree.nextSibling(child)) {
            pending.emplace_back(child, level);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    };
    pushChildren(tree.root(), 1);
    while (!pending.empty()) {
        const auto [item, level] = pending.back();
        pending.pop_back();
        out << level << ',' << kindName(KindOfNode(tree, item)) << ',';
        WriteCsvField(out, tree.label(item));
        out << ',';
        WriteCsvField(out, EntryDnOf(tree, item));
        endRecord(out);
        ++written;
        pushChildren(item, level + 1);
    }
    return written;
}

namespace {

using Json = nlohmann::ordered_json;

Json nodeJson(const TreeControl& tree, TreeItem item) {
    const NodeRecord* record = tree.itemData(item);
    const int image = tree.image(item);
    Json node;
    node["label"] = kto::toUtf8(tree.label(item));
    node["image"] = image == kNoImage ? kImagePlaceholder : image;
    node["state"] = record ? Json(static_cast<int>(record->state)) : Json(nullptr);
    node["children"] = Json::array();
    return node;
}

} // namespace

void WriteListJson(std::ostream& out, const ListControl& list, const std::vector<int>& rows) {
    Json array = Json::array();
    for (const int row : rows) {
        array.push_back({{"text", kto::toUtf8(list.columnText(row, 0))},
                         {"dn", kto::toUtf8(list.columnText(row, 1))}});
    }
    out << array.dump(2) << '\n';
}

void WriteListJson(std::ostream& out, const ListControl& list) {
    WriteListJson(out, list, allRows(list));
}

std::size_t WriteTreeJson(std::ostream& out, const TreeControl& tree) {
    // Built with a stack of our own: each node's object is finished in place below its parent's.
    Json top = Json::array();
    std::size_t written = 0;
    std::vector<std::pair<TreeItem, Json*>> pending;
    const auto pushChildren = [&](TreeItem parent, Json& into) {
        for (TreeItem child = tree.firstChild(parent); child; child = tree.nextSibling(child)) {
            into.push_back(nodeJson(tree, child));
            ++written;
        }
        TreeItem child = tree.firstChild(parent);
        for (Json& node : into) {
            pending.emplace_back(child, &node["children"]);
            child = tree.nextSibling(child);
        }
    };
    pushChildren(tree.root(), top);
    while (!pending.empty()) {
        const auto [item, children] = pending.back();
        pending.pop_back();
        pushChildren(item, *children);
    }
    out << top.dump(2) << '\n';
    return written;
}

} // namespace tarnel
