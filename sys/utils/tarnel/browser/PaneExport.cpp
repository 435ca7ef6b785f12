/*
 * Writes list rows and loaded tree nodes to a stream as CSV or JSON, and puts such output into a
 * file. The CSV writers pass free text through WriteCsvField and close records with endRecord, so
 * quoting and line ends are decided in one place. The list writers without row numbers pass
 * allRows to those that take them. WriteTreeCsv walks the tree itself, while WriteTreeJson leaves
 * the walk to StreamTreeJson and throws on a failed status. WriteExportFile turns such an
 * exception into a message for its caller.
 */
#include "PaneExport.h"

#include "AtomicFile.h"
#include "EntryLookup.h"
#include "JsonOut.h"
#include "KtoNames.h"
#include "KtoText.h"
#include "KtoValue.h"
#include "NodeRecord.h"
#include "TextWriter.h"
#include "TreeFill.h"
#include "TreeJson.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tarnel {
namespace {

// On Windows a text-mode stream would turn this into CR CR LF, so the stream has to be a binary
// one there.
void endRecord(std::ostream& out) {
    out << "\r\n";
}

// A list of three rows gives 0, 1, 2; an empty list gives none, and the writers then put out just
// the header or an empty array.
std::vector<int> allRows(const ListControl& list) {
    std::vector<int> rows(static_cast<std::size_t>(list.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// These words are data in the CSV's kind column, so changing one changes the format. A kind
// without a case leaves the column empty.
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

// The entry's own name, as its DN ends with it, unescaped.
std::u16string lastDnName(std::u16string_view dn) {
    // A DN that does not split, or splits into nothing, gives an empty name instead of an error.
    std::vector<std::u16string> names;
    return kto::splitDn(dn, names) && !names.empty() ? names.back() : std::u16string();
}

} // namespace

void WriteCsvField(std::ostream& out, std::u16string_view text) {
    std::string utf8;
    // Escaping comes before the search for quotes and commas, so that the search sees the text as
    // it will be written.
    if (ShownControlCharacters() == ControlCharacters::Escapes && HasHiddenCharacters(text)) {
        utf8 = kto::toUtf8(VisibleText(text, ControlCharacters::Escapes));
    } else {
        utf8 = kto::toUtf8(text);
    }
    // Searching byte by byte is sound in UTF-8, where the bytes of a longer character are all 0x80
    // or above.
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

void WriteTreeCsvHeader(std::ostream& out) {
    out << "level,kind,name,text,dn";
    endRecord(out);
}

void WriteTreeCsvRow(std::ostream& out, std::size_t level, NodeKind kind, std::u16string_view name,
                     std::u16string_view text, std::u16string_view dn) {
    out << level << ',' << kindName(kind) << ',';
    WriteCsvField(out, name);
    out << ',';
    WriteCsvField(out, text);
    out << ',';
    WriteCsvField(out, dn);
    endRecord(out);
}

std::size_t WriteTreeCsv(std::ostream& out, const TreeControl& tree) {
    std::size_t written = 0;
    WriteTreeCsvHeader(out);
    // Depth first with an explicit stack, children in the tree's order.
    std::vector<std::pair<TreeItem, std::size_t>> pending;
    // Only the part from `mark` on is reversed, which puts the first child on top of the stack and
    // leaves older items alone. Children A, B, C end as C, B, A, so A is popped next, and A's own
    // children come before B.
    const auto pushChildren = [&](TreeItem parent, std::size_t level) {
        const std::size_t mark = pending.size();
        for (TreeItem child = tree.firstChild(parent); child; child = tree.nextSibling(child)) {
            pending.emplace_back(child, level);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    };
    // The root itself gets no row; its children are level 1.
    pushChildren(tree.root(), 1);
    while (!pending.empty()) {
        // A copy, since the pop and the pushes below would leave a reference dangling.
        const auto [item, level] = pending.back();
        pending.pop_back();
        const NodeKind kind = KindOfNode(tree, item);
        const std::u16string label = tree.label(item);
        const std::u16string dn = EntryDnOf(tree, item);
        if (kind == NodeKind::Entry) {
            WriteTreeCsvRow(out, level, kind, lastDnName(dn), label, dn);
        } else if (kind == NodeKind::Attribute) {
            // The rfind from position 0 tests the first unit alone, so " size" gives "size". The
            // view points into `label`, which lives until the end of this round.
            const std::u16string_view name =
                std::u16string_view(label).substr(label.rfind(u' ', 0) == 0 ? 1 : 0);
            WriteTreeCsvRow(out, level, kind, name, name, dn);
        } else {
            WriteTreeCsvRow(out, level, kind, {}, label, dn);
        }
        ++written;
        pushChildren(item, level + 1);
    }
    return written;
}

void WriteListJson(std::ostream& out, const ListControl& list, const std::vector<int>& rows) {
    JsonOut json(out);
    json.beginArray();
    for (const int row : rows) {
        json.beginObject();
        json.member("text", list.columnText(row, 0));
        json.member("dn", list.columnText(row, 1));
        json.endObject();
    }
    json.endArray();
    json.endLine();
}

void WriteListJson(std::ostream& out, const ListControl& list) {
    WriteListJson(out, list, allRows(list));
}

std::size_t WriteTreeJson(std::ostream& out, const TreeControl& tree,
                          KTO_DIR_ServiceInterface& directory, std::u16string_view baseDn) {
    const TreeJsonResult result = StreamTreeJson(out, tree, directory, baseDn);
    if (result.status < 0) {
        // Part of the JSON may already be in `out` by now.
        throw std::runtime_error("the store could not be read back: " +
                                 std::string(kto::statusText(result.status)));
    }
    return result.written;
}

std::vector<std::filesystem::path> StoreFilesRead() {
    std::vector<std::filesystem::path> files;
    for (const char16_t* source :
         {static_cast<const char16_t*>(nullptr), kto::names::kLocalHostCache}) {
        KTO_DataSourceState state;
        // A source whose state cannot be had is skipped, so the result may be empty.
        if (KTO_GetDataSourceState(source, state) != KTO_OK) {
            continue;
        }
        // "sqlite:PATH", the path absolute; any other scheme names no file here.
        constexpr std::string_view scheme = "sqlite:";
        const std::string& location = state.location;
        // The size test comes first because std::equal reads as many characters of the location as
        // the scheme has; a bare "sqlite:" has no path and is passed over. "SQLite:/a/b.db" gives
        // "/a/b.db".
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
        // The store files are looked up anew for this write and handed over as files not to be
        // replaced. The lookup is inside the try, so its exceptions become a message too.
        platform::writeFileAtomically(file, write, StoreFilesRead());
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

} // namespace tarnel
