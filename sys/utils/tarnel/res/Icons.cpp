#include "Icons.h"

#include "ResourceIds.h"

#include "icons/icon128_16.xpm"
#include "icons/icon128_32.xpm"
#include "icons/icon129_16.xpm"
#include "icons/icon129_32.xpm"
#include "icons/icon139_16.xpm"
#include "icons/icon140_16.xpm"
#include "icons/icon141_16.xpm"
#include "icons/icon142_16.xpm"
#include "icons/icon143_16.xpm"
#include "icons/icon144_16.xpm"
#include "icons/icon145_16.xpm"
#include "icons/icon146_16.xpm"
#include "icons/icon148_16.xpm"
#include "icons/icon149_16.xpm"

#include <map>
#include <utility>

namespace tarnel::res {
namespace {

using Xpm = const char* const*;

const std::map<std::pair<int, int>, Xpm>& pictures() {
    static const std::map<std::pair<int, int>, Xpm> all = {
        {{kMainFrame, 16}, icon128_16_xpm},       {{kMainFrame, 32}, icon128_32_xpm},
        {{kDocumentType, 16}, icon129_16_xpm},    {{kDocumentType, 32}, icon129_32_xpm},
        {{kIconPlaceholder, 16}, icon139_16_xpm}, {{kIconValue, 16}, icon140_16_xpm},
        {{kIconEntry, 16}, icon141_16_xpm},       {{kIconAttribute, 16}, icon142_16_xpm},
        {{kIconTree, 16}, icon143_16_xpm},        {{kIconConsole, 16}, icon144_16_xpm},
        {{kIconTiles, 16}, icon145_16_xpm},       {{kIconSearch, 16}, icon146_16_xpm},
        {{kIconLockedEntry, 16}, icon148_16_xpm}, {{kIconFlaggedAttribute, 16}, icon149_16_xpm},
    };
    return all;
}

} // namespace

wxBitmap LoadIconBitmap(int id, int size) {
    const auto& all = pictures();
    auto found = all.find({id, size});
    if (found == all.end()) {
        found = all.find({id, 16});
    }
    if (found == all.end()) {
        return {};
    }
    wxBitmap bitmap(found->second);
    if (bitmap.IsOk() && bitmap.GetWidth() != size) {
        // Nearest neighbour keeps the pixel art crisp.
        bitmap = wxBitmap(bitmap.ConvertToImage().Scale(size, size, wxIMAGE_QUALITY_NEAREST));
    }
    return bitmap;
}

} // namespace tarnel::res
