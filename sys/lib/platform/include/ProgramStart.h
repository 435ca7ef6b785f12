// What a command-line program sets up before anything else: its arguments as UTF-8 (Windows gives
// them as UTF-16), and standard input, output and error passing bytes as they are (Windows
// would turn every "\n" into "\r\n" and stop reading at a Ctrl+Z).
#pragma once

#include <string>
#include <vector>

namespace platform {

class ProgramStart {
public:
    ProgramStart(int argc, char** argv);
    int argc() const { return static_cast<int>(pointers_.size()) - 1; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;
};

} // namespace platform
