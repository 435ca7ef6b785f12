#include "PaneExport.h"

#include "EntryLookup.h"
#include "KtoText.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace tarnel {
namespace {

void endRecord(std::ostream& out) {
    out << "\r\n";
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
    std::vector<int> rows(static_cast<std::size_t>(list.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    WriteListCsv(out, list, textColumn, rows);
}

void WriteTreeCsv(std::ostream& out, const TreeControl& tree) {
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
        pushChildren(item, level + 1);
    }
}

} // namespace tarnel
