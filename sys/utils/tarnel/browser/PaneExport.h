// A pane written out, as CSV (RFC 4180, UTF-8, CRLF) or JSON: a list's rows, a tree's loaded
// nodes.
#pragma once

#include "Directory.h"
#include "EntryLookup.h"
#include "ListControl.h"
#include "TreeControl.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

// One CSV field: quoted when it holds a comma, a quote, CR or LF, with quotes doubled. The text
// is exact, unless the program writes for a terminal (SetControlCharacters): then its hidden
// characters are escaped, as its text output escapes them.
void WriteCsvField(std::ostream& out, std::u16string_view text);

// A header of the two column names, then `rows` (list rows, in that order) as text and DN.
void WriteListCsv(std::ostream& out, const ListControl& list, std::u16string_view textColumn,
                  const std::vector<int>& rows);
// Every row, in the list's order.
void WriteListCsv(std::ostream& out, const ListControl& list, std::u16string_view textColumn);

// "level,kind,name,text,dn": every loaded node in the order the tree shows them, the level from
// 1, the kind entry, attribute, value or placeholder, the name of an entry (as its DN ends with
// it, unescaped) or of an attribute (as the tree shows it, without the label's leading space),
// the text the node shows (an attribute's name again), and the DN of the entry the node belongs
// to. Returns the number of nodes written.
std::size_t WriteTreeCsv(std::ostream& out, const TreeControl& tree);
void WriteTreeCsvHeader(std::ostream& out);
void WriteTreeCsvRow(std::ostream& out, std::size_t level, NodeKind kind, std::u16string_view name,
                     std::u16string_view text, std::u16string_view dn);

// [{"text": ..., "dn": ...}, ...], one object a row, in the order given.
void WriteListJson(std::ostream& out, const ListControl& list, const std::vector<int>& rows);
void WriteListJson(std::ostream& out, const ListControl& list);
// [{"label", "image", "state", "kind", "children": [...]}, ...]: the image the node shows (0 for
// none), the state of its record (null without one), and what it stands for, read back from
// `directory` below `baseDn`: an entry's dn, name, class, tag and key, an attribute's name, type
// and flag, a value's hex. Written as the tree is walked (StreamTreeJson); a read back that
// fails throws, so that an export file is written whole or not at all. Returns the number of
// nodes written.
std::size_t WriteTreeJson(std::ostream& out, const TreeControl& tree,
                          KTO_DIR_ServiceInterface& directory, std::u16string_view baseDn = {});

// The files the panes read: the main store's and the cache's, where they are files.
std::vector<std::filesystem::path> StoreFilesRead();

// Writes `file` through `write` whole or not at all (a failed or stopped write leaves a file that
// was there as it was), and never over a store file the panes read or its journal. Returns why
// nothing was written, or nothing when all of it was.
std::optional<std::string> WriteExportFile(const std::filesystem::path& file,
                                           const std::function<void(std::ostream&)>& write);

} // namespace tarnel
