#include "PaneExport.h"

#include "AtomicFile.h"
#include "EntryLookup.h"
#include "KtoNames.h"
#include "KtoText.h"
#include "LevelFacts.h"
#include "NodeRecord.h"
#include "TextWriter.h"
#include "TreeFill.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <deque>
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
    std::string utf8;
    if (ShownControlCharacters() == ControlCharacters::Escapes && HasHiddenCharacters(text)) {
        utf8 = kto::toUtf8(VisibleText(text, ControlCharacters::Escapes));
    } else {
        utf8 = kto::toUtf8(text);
    }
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
// for, read back from the store level by level. Written as it is walked, with a stack of its own
// (one slot a level) and in the layout of nlohmann's dump(2), so a tree of any depth is written
// without deep recursion, in the program's or in the JSON library's.
class TreeJson {
public:
    TreeJson(std::ostream& out, const TreeControl& tree, KTO_DIR_ServiceInterface& directory)
        : out_(out), tree_(tree), directory_(directory) {}

    void write(TreeItem root, std::u16string_view dn) {
        Level top;
        top.next = tree_.firstChild(root);
        top.entries = ReadLevel(directory_, dn);
        top.hasEntries = true;
        out_ << '[';
        levels_.push_back(std::move(top));
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (!level.next) {
                closeLevel();
                continue;
            }
            const TreeItem item = level.next;
            level.next = tree_.nextSibling(item);
            out_ << (level.first ? "" : ",") << '\n' << indent(level.indent + 2) << '{';
            level.first = false;
            writeNode(level, item);
        }
        out_ << '\n';
    }
    std::size_t written() const { return written_; }

private:
    // One open "children" array: the nodes still to write and what they stand for.
    struct Level {
        TreeItem next{};
        std::size_t indent = 0; // of the line that opened the array
        bool first = true;
        bool hasEntries = false;
        std::multimap<std::u16string, EntryFacts> entries;
        std::optional<EntryFacts> owner; // whose attributes these nodes may be
        const std::vector<std::vector<std::uint8_t>>* values = nullptr; // when these are values
        std::size_t valueIndex = 0;
    };

    static std::string indent(std::size_t width) { return std::string(width, ' '); }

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

    void writeFields(const Json& fields, std::size_t width) {
        for (const auto& [key, value] : fields.items()) {
            out_ << '\n' << indent(width) << Json(key).dump() << ": " << value.dump() << ',';
        }
    }

    // Writes the node's own fields and opens its "children", whose nodes come next.
    void writeNode(Level& level, TreeItem item) {
        ++written_;
        const NodeRecord* record = tree_.itemData(item);
        const int image = tree_.image(item);
        const std::u16string label = tree_.label(item);
        Json fields;
        fields["label"] = kto::toUtf8(label);
        fields["image"] = image == kNoImage ? kImagePlaceholder : image;
        fields["state"] = record ? Json(static_cast<int>(record->state)) : Json(nullptr);
        Level below;
        below.indent = level.indent + 4;
        if (level.values) {
            fields["kind"] = "value";
            if (level.valueIndex < level.values->size()) {
                const std::vector<std::uint8_t>& bytes = (*level.values)[level.valueIndex++];
                fields["hex"] = HexOf(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            }
        } else if (const auto entry = KindOfNode(tree_, item) == NodeKind::Entry && level.hasEntries
                                          ? take(level.entries, label)
                                          : std::nullopt) {
            fields["kind"] = "entry";
            fields["dn"] = kto::toUtf8(entry->dn);
            fields["name"] = kto::toUtf8(entry->name);
            fields["class"] = kto::toUtf8(entry->className);
            fields["tag"] = entry->tag;
            fields["key"] = entry->key;
            below.next = tree_.firstChild(item);
            below.hasEntries = true;
            if (record->state == NodeState::EntryFilled) {
                below.entries = ReadLevel(directory_, entry->dn);
            }
            below.owner = std::move(*entry);
        } else if (record && record->state == NodeState::Placeholder) {
            fields["kind"] = "placeholder";
        } else if (auto attribute =
                       level.owner ? take(level.owner->attributes, label) : std::nullopt) {
            fields["kind"] = "attribute";
            fields["name"] = kto::toUtf8(attribute->name);
            fields["type"] = attribute->type;
            fields["flag"] = attribute->flag;
            below.next = tree_.firstChild(item);
            attributeValues_.push_back(std::move(attribute->values));
            below.values = &attributeValues_.back();
        } else {
            below.next = tree_.firstChild(item);
        }
        writeFields(fields, level.indent + 4);
        out_ << '\n' << indent(level.indent + 4) << "\"children\": [";
        levels_.push_back(std::move(below));
    }

    // Closes the array on top, and the node whose children it held.
    void closeLevel() {
        const Level& level = levels_.back();
        if (!level.first) {
            out_ << '\n' << indent(level.indent);
        }
        out_ << ']';
        if (level.values) {
            attributeValues_.pop_back();
        }
        levels_.pop_back();
        if (!levels_.empty()) {
            out_ << '\n' << indent(levels_.back().indent + 2) << '}';
        }
    }

    std::ostream& out_;
    const TreeControl& tree_;
    KTO_DIR_ServiceInterface& directory_;
    std::vector<Level> levels_;
    // Of the attributes being written.
    std::deque<std::vector<std::vector<std::uint8_t>>> attributeValues_;
    std::size_t written_ = 0;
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
    TreeJson json(out, tree, directory);
    json.write(tree.root(), baseDn);
    return json.written();
}

std::vector<std::filesystem::path> StoreFilesRead() {
    std::vector<std::filesystem::path> files;
    for (const char16_t* source :
         {static_cast<const char16_t*>(nullptr), kto::names::kLocalHostCache}) {
        KTO_DataSourceState state;
        if (KTO_GetDataSourceState(source, state) != KTO_OK) {
            continue;
        }
        // "sqlite:PATH", the path absolute; any other scheme names no file here.
        constexpr std::string_view scheme = "sqlite:";
        const std::string& location = state.location;
        if (location.size() > scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), location.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            })) {
            files.emplace_back(location.substr(scheme.size()));
        }
    }
    return files;
}

std::optional<std::string> WriteExportFile(const std::filesystem::path& file,
                                           const std::function<void(std::ostream&)>& write) {
    try {
        platform::writeFileAtomically(file, write, StoreFilesRead());
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

} // namespace tarnel
