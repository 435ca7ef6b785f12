// Turns a toolkit assertion into a failure of the test that hit it.
#pragma once

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

namespace tarnel::testing {

inline void failOnAssert(const wxString& file, int line, const wxString& function,
                         const wxString& condition, const wxString& message) {
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion in " << function.utf8_str() << ": "
                                          << condition.utf8_str() << " " << message.utf8_str();
}

} // namespace tarnel::testing
