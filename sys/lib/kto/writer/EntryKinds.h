// The keys and the kinds of application entry of the stores' model, for what writes stores of
// that shape: the store tool's generator and the test fixtures.
#pragma once

#include "KtoNames.h"

#include <cstdint>

namespace kto {

// An entry's key: its kind in the high half, a serial number in the low one.
constexpr std::uint64_t entryKey(std::uint16_t kind, std::uint64_t serial) {
    return (std::uint64_t{kind} << 32) | (serial & 0xFFFFFFFFu);
}

// The kinds of application entries below a server, each with its name attribute.
struct AppKind {
    std::uint16_t kind;
    const char* className;
    const char16_t* nameAttribute;
    const char* prefix;
};
inline constexpr AppKind kAppKinds[] = {
    {6, "CLASS-Application", names::kAppBrowserName, "App"},
    {9, "CLASS-WxApplication", names::kWxAppBrowserName, "WxApp"},
    {12, "CLASS-WxServer", names::kWxServerName, "WxSrv"},
    {401, "CLASS-FTA", names::kFtaName, "FTA"},
};

} // namespace kto
