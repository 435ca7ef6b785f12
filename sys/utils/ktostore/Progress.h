// How far a long import, export or generate is, on a terminal only: one line on standard error
// rewritten in place, a few times a second at most, and wiped before the final summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <streambuf>
#include <string>

namespace ktostore {

// "1 entry", "2 entries".
std::string countOf(std::uint64_t count, const char* one, const char* many);

class ProgressLine {
public:
    // Shows nothing unless `terminal`.
    explicit ProgressLine(std::ostream& out, bool terminal);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

    static bool standardErrorIsTerminal();

    // `text` is asked for only when the line is due for an update.
    template <typename Text> void update(Text&& text) {
        if (shown_ && due()) {
            draw(text());
        }
    }
    void clear();

private:
    bool due();
    void draw(const std::string& text);

    std::ostream& out_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point next_{};
};

// Passes bytes through from another buffer, counting them.
class CountingInput : public std::streambuf {
public:
    CountingInput(std::streambuf& source, std::function<void(std::uint64_t)> onRead);

protected:
    int_type underflow() override;

private:
    std::streambuf& source_;
    std::function<void(std::uint64_t)> onRead_;
    std::uint64_t total_ = 0;
    char buffer_[1 << 16];
};

// Passes bytes through to another buffer, counting the lines.
class CountingOutput : public std::streambuf {
public:
    CountingOutput(std::streambuf& sink, std::function<void(std::uint64_t)> onLines);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::streambuf& sink_;
    std::function<void(std::uint64_t)> onLines_;
    std::uint64_t lines_ = 0;
};

} // namespace ktostore
