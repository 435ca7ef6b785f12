// The JSON of a tree's loaded nodes, written as the tree is walked: the layout and the fields of
// WriteTreeJson (PaneExport.h), with what each node stands for read back from the store one level
// at a time and one entry's attributes at a time, so that neither a level of 200,000 entries nor
// an entry of a million attributes is held twice over while it is written.
#pragma once

#include "Directory.h"
#include "TreeControl.h"

#include <cstddef>
#include <ostream>
#include <string_view>

namespace tarnel {

struct TreeJsonResult {
    std::size_t written = 0;    // nodes
    KTO_STATUS status = KTO_OK; // negative when a level or an entry could not be read back
};

// Every loaded node below the root, the top level read back from below `baseDn`. A read that
// fails ends the writing there, so the output is a part only; the status says why.
TreeJsonResult StreamTreeJson(std::ostream& out, const TreeControl& tree,
                              KTO_DIR_ServiceInterface& directory, std::u16string_view baseDn = {});

} // namespace tarnel
