// What the files of CTabView share: the tabs' index, the core's UTF-8 sentences as the
// toolkit's strings, and the guard of expansions read on the window thread.
#pragma once

#include "BrowserSession.h"
#include "CTabView.h"
#include "StatusText.h"
#include "Strings.h"

#include <chrono>
#include <string>
#include <string_view>

#include <wx/string.h>

namespace tarnel {

// A tab's index into the tables of tabs; any other number is taken for the UIDs tab.
inline int tabIndex(int tab) {
    return tab >= kTabDirectory && tab <= kTabSearch ? tab : kTabUids;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline wxString fromUtf8(std::string_view text) {
    return wxString::FromUTF8(text.data(), text.size());
}

inline std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

inline constexpr const char16_t* kListColumnNames[] = {u"ContextId", u"UID"};

// While set, an expansion reads its level at once, on the window thread: for the window's own
// expansions (going to a DN, opening the tree again where it was), which read on.
class CTabView::SyncExpansions {
public:
    explicit SyncExpansions(int& depth) : depth_(depth) { ++depth_; }
    ~SyncExpansions() { --depth_; }
    SyncExpansions(const SyncExpansions&) = delete;
    SyncExpansions& operator=(const SyncExpansions&) = delete;

private:
    int& depth_;
};

} // namespace tarnel
