/*
 * Redraws one status line in place and wraps stream buffers so that the data passing through
 * reports a running total to a callback. The counters know nothing of the status line: a caller
 * joins the two by calling update from the callback, and the time check in due keeps frequent
 * reports from becoming frequent redraws.
 */
#include "Progress.h"

#include <algorithm>
#include <ostream>
#include <unistd.h>

namespace ktostore {

std::string countOf(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

ProgressLine::ProgressLine(std::ostream& out, bool terminal) : out_(out), shown_(terminal) {}

ProgressLine::~ProgressLine() {
    clear();
}

bool ProgressLine::standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool ProgressLine::due() {
    const auto now = std::chrono::steady_clock::now();
    // A refused call leaves next_ alone, so steady calls still get a redraw every 200 ms instead
    // of pushing it back.
    if (now < next_) {
        return false;
    }
    next_ = now + std::chrono::milliseconds(200);
    return true;
}

void ProgressLine::draw(const std::string& text) {
    // Back to the line's start, the text, and erase what a longer text left behind.
    out_ << '\r' << text << "\x1b[K" << std::flush;
    drawn_ = true;
}

void ProgressLine::clear() {
    if (drawn_) {
        out_ << "\r\x1b[K" << std::flush;
        drawn_ = false;
    }
}

CountingInput::CountingInput(std::streambuf& source, std::function<void(std::uint64_t)> onRead)
    : source_(source), onRead_(std::move(onRead)) {}

CountingInput::int_type CountingInput::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    const std::streamsize got = source_.sgetn(buffer_, sizeof buffer_);
    if (got <= 0) {
        return traits_type::eof();
    }
    total_ += static_cast<std::uint64_t>(got);
    // The total runs ahead of the reader: it counts a whole block of up to 65536 bytes before the
    // first of them is consumed.
    onRead_(total_);
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
}

CountingOutput::CountingOutput(std::streambuf& sink, std::function<void(std::uint64_t)> onLines)
    : sink_(sink), onLines_(std::move(onLines)) {}

CountingOutput::int_type CountingOutput::overflow(int_type c) {
    // An end-of-file argument carries no character to write, so it is answered with a value that
    // means success.
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CountingOutput::xsputn(const char* text, std::streamsize count) {
    const std::streamsize written = sink_.sputn(text, count);
    // Counts only what the sink accepted; the max keeps a negative result from putting the end of
    // the range before its start.
    const auto newLines = std::count(text, text + std::max<std::streamsize>(written, 0), '\n');
    if (newLines > 0) {
        lines_ += static_cast<std::uint64_t>(newLines);
        onLines_(lines_);
    }
    return written;
}

int CountingOutput::sync() {
    return sink_.pubsync();
}

} // namespace ktostore
