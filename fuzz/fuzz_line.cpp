// One interchange line of any bytes: parsed, and when it parses, written back and parsed again
// to the same record.
#include "Interchange.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    ktostore::EntryRecord record;
    try {
        record = ktostore::parseEntryLine(line);
    } catch (const ktostore::InterchangeError&) {
        return 0;
    }
    const std::string written = ktostore::formatEntryLine(record);
    const ktostore::EntryRecord again = ktostore::parseEntryLine(written);
    if (ktostore::formatEntryLine(again) != written) {
        std::abort(); // a line that does not round-trip
    }
    return 0;
}
