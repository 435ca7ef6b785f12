// SQLite's or the server's own words on the last failure this thread met. A status says what
// failed in the library's words; these say how, for a trace line only.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kto {

// Inside a function: MinGW's linker gives an inline thread_local variable one initializer per
// file that uses it, and refuses them.
inline std::string& lastFailureDetail() {
    thread_local std::string detail;
    return detail;
}

// Keeps `words` as one line, in place of what was kept before.
inline void noteFailureDetail(std::string_view words) {
    std::string line;
    for (const char c : words) {
        const bool space = c == '\n' || c == '\r' || c == '\t';
        if (space && (line.empty() || line.back() == ' ')) {
            continue;
        }
        line.push_back(space ? ' ' : c);
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    lastFailureDetail() = std::move(line);
}

// What was kept, and forgets it.
inline std::string takeFailureDetail() {
    return std::exchange(lastFailureDetail(), std::string());
}

} // namespace kto
