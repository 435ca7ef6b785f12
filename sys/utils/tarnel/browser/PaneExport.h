// A pane written out: CSV (RFC 4180, UTF-8, CRLF) of a list's rows or a tree's loaded nodes.
#pragma once

#include "ListControl.h"
#include "TreeControl.h"

#include <ostream>
#include <string_view>
#include <vector>

namespace tarnel {

// One CSV field: quoted when it holds a comma, a quote, CR or LF, with quotes doubled.
void WriteCsvField(std::ostream& out, std::u16string_view text);

// A header of the two column names, then `rows` (list rows, in that order) as text and DN.
void WriteListCsv(std::ostream& out, const ListControl& list, std::u16string_view textColumn,
                  const std::vector<int>& rows);
// Every row, in the list's order.
void WriteListCsv(std::ostream& out, const ListControl& list, std::u16string_view textColumn);

// "level,kind,label,dn": every loaded node in the order the tree shows them, the level from 1,
// the kind entry, attribute, value or placeholder, and the DN of the entry the node belongs to.
void WriteTreeCsv(std::ostream& out, const TreeControl& tree);

} // namespace tarnel
