// Writes a chain of entries DEPTH levels deep below ServerNeighborhoods, where the UID list
// looks, one entry a level, for the deep-chain benchmark:
//   deep_chain_store DEPTH FILE [UID_EVERY]
// Every UID_EVERY-th level (default: only the deepest) carries a uid, so the UID list's rows,
// and with them the DNs it must keep, stay as few as the caller wants.
#include "StoreWriter.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: deep_chain_store DEPTH FILE [UID_EVERY]\n";
        return 2;
    }
    const long depth = std::strtol(argv[1], nullptr, 10);
    const long uidEvery = argc == 4 ? std::strtol(argv[3], nullptr, 10) : depth;
    if (depth < 1 || uidEvery < 1) {
        std::cerr << "deep_chain_store: DEPTH and UID_EVERY must be positive\n";
        return 2;
    }
    try {
        kto::StoreWriter writer(argv[2], true);
        std::int64_t parent = writer.addEntry(kto::StoreWriter::kRoot, "ServerNeighborhoods",
                                              "CLASS-Container", 1, 1);
        for (long level = 1; level <= depth; ++level) {
            parent = writer.addEntry(parent, "n", "CLASS-Server", 17,
                                     (std::uint64_t{11} << 32) | std::uint64_t(level));
            if (level % uidEvery == 0) {
                writer.addAttribute(parent, "ATTRIBUTE-uid", 5, 0,
                                    {kto::littleEndian(std::uint64_t(level), 8)});
            }
        }
        writer.commit();
    } catch (const std::exception& error) {
        std::cerr << "deep_chain_store: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
