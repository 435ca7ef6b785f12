// How the core reaches the person at the window: its one message and its one trace line.
#pragma once

#include <functional>
#include <string_view>

namespace tarnel {

inline constexpr char16_t kItemDataError[] = u"error on set item data";

struct BrowserHooks {
    // A message box with an OK button, owned by the view.
    std::function<void(std::u16string_view)> message;
    // One line to the debug log.
    std::function<void(std::u16string_view)> trace;

    void showMessage(std::u16string_view text) const {
        if (message) {
            message(text);
        }
    }
    void writeTrace(std::u16string_view line) const {
        if (trace) {
            trace(line);
        }
    }
};

} // namespace tarnel
