// Creates a store file. Only the store tool and test fixtures link this; the browser never does.
#pragma once

#include "StoreWriterBase.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kto {

class StoreWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes into a temporary file beside the target and moves it into place on commit(), so a
// failed or abandoned write leaves no half-written store behind.
class StoreWriter final : public StoreWriterBase {
public:
    StoreWriter(std::filesystem::path target, bool overwrite);
    ~StoreWriter() override;

    std::int64_t addEntry(std::int64_t parent, std::string_view name, std::string_view className,
                          std::uint32_t tag, std::uint64_t key) override;
    void addAttribute(std::int64_t entry, std::string_view name, std::uint16_t type,
                      std::uint16_t flag, const std::vector<Bytes>& values) override;
    void commit() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Value bytes of the readable forms.
Bytes utf16Value(std::string_view utf8);                    // UTF-16LE with a terminating NUL
Bytes littleEndian(std::uint64_t value, std::size_t width); // zero-filled beyond 8 bytes

} // namespace kto
