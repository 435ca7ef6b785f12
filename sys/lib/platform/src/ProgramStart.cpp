/*
 * Copies the arguments into UTF-8 strings that the object owns, then builds a null-terminated
 * array of pointers into them.
 */
#include "ProgramStart.h"

#include "Utf8Path.h"

namespace platform {

void useBinaryStandardStreams();

ProgramStart::ProgramStart(int argc, char** argv) : arguments_(utf8Arguments(argc, argv)) {
    useBinaryStandardStreams();
    for (std::string& argument : arguments_) {
        pointers_.push_back(argument.data());
    }
    pointers_.push_back(nullptr);
}

} // namespace platform
