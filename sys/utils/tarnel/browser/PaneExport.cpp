#include "PaneExport.h"

#include "EntryLookup.h"
#include "KtoText.h"
#include "LevelFacts.h"
#include "NodeRecord.h"
#include "TreeFill.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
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

// The JSON of a tree: every node's label, image and state, and beside them what the node stands
// for, read back from the store level by level.
class TreeJson {
public:
    TreeJson(const TreeControl& tree, KTO_DIR_ServiceInterface& directory)
        : tree_(tree), directory_(directory) {}

    Json level(TreeItem parent, std::u16string_view dn) {
        auto entries = ReadLevel(directory_, dn);
        return children(parent, &entries, nullptr);
    }
    std::size_t written() const { return written_; }

private:
    Json node(TreeItem item) const {
        ++written_;
        const NodeRecord* record = tree_.itemData(item);
        const int image = tree_.image(item);
        Json out;
        out["label"] = kto::toUtf8(tree_.label(item));
        out["image"] = image == kNoImage ? kImagePlaceholder : image;
        out["state"] = record ? Json(static_cast<int>(record->state)) : Json(nullptr);
        return out;
    }

    template <typename Facts>
    static std::optional<Facts> take(std::multimap<std::u16string, Facts>& facts,
                                     const std::u16string& label) {
        const auto found = facts.find(label);
        if (found == facts.end()) {
            return std::nullopt;
        }
        Facts taken = std::move(found->second);
        facts.erase(found);
        return taken;
    }

    // The nodes below an entry (or the root): entries of `entries`, attributes of `owner`.
    Json children(TreeItem parent, std::multimap<std::u16string, EntryFacts>* entries,
                  EntryFacts* owner) {
        Json nodes = Json::array();
        for (TreeItem item = tree_.firstChild(parent); item; item = tree_.nextSibling(item)) {
            Json out = node(item);
            const std::u16string label = tree_.label(item);
            const NodeRecord* record = tree_.itemData(item);
            const auto entry = KindOfNode(tree_, item) == NodeKind::Entry && entries
                                   ? take(*entries, label)
                                   : std::nullopt;
            if (entry) {
                out["kind"] = "entry";
                out["dn"] = kto::toUtf8(entry->dn);
                out["name"] = kto::toUtf8(entry->name);
                out["class"] = kto::toUtf8(entry->className);
                out["tag"] = entry->tag;
                out["key"] = entry->key;
                EntryFacts facts = *entry;
                std::multimap<std::u16string, EntryFacts> below;
                if (record->state == NodeState::EntryFilled) {
                    below = ReadLevel(directory_, facts.dn);
                }
                out["children"] = children(item, &below, &facts);
            } else if (record && record->state == NodeState::Placeholder) {
                out["kind"] = "placeholder";
                out["children"] = Json::array();
            } else if (const auto attribute =
                           owner ? take(owner->attributes, label) : std::nullopt) {
                out["kind"] = "attribute";
                out["name"] = kto::toUtf8(attribute->name);
                out["type"] = attribute->type;
                out["flag"] = attribute->flag;
                out["children"] = values(item, attribute->hexValues);
            } else {
                out["children"] = children(item, nullptr, nullptr);
            }
            nodes.push_back(std::move(out));
        }
        return nodes;
    }

    Json values(TreeItem attribute, const std::vector<std::string>& hexValues) const {
        Json nodes = Json::array();
        std::size_t index = 0;
        for (TreeItem item = tree_.firstChild(attribute); item; item = tree_.nextSibling(item)) {
            Json out = node(item);
            out["kind"] = "value";
            if (index < hexValues.size()) {
                out["hex"] = hexValues[index++];
            }
            out["children"] = Json::array();
            nodes.push_back(std::move(out));
        }
        return nodes;
    }

    const TreeControl& tree_;
    KTO_DIR_ServiceInterface& directory_;
    mutable std::size_t written_ = 0;
};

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

std::size_t WriteTreeJson(std::ostream& out, const TreeControl& tree,
                          KTO_DIR_ServiceInterface& directory, std::u16string_view baseDn) {
    TreeJson json(tree, directory);
    out << json.level(tree.root(), baseDn).dump(2) << '\n';
    return json.written();
}

} // namespace tarnel
