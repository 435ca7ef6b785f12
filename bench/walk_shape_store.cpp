// Writes the stores of the walk benchmarks (bench/walks), each one shape taken to its size:
//   walk_shape_store attributes N FILE   one entry at the root with N attributes of one value
//   walk_shape_store children N FILE     N entries at the root, each with a name and a uid
#include "StoreWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

std::string numbered(const char* prefix, long n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%07ld", prefix, n);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view shape = argc == 4 ? argv[1] : "";
    if (shape != "attributes" && shape != "children") {
        std::cerr << "usage: walk_shape_store attributes|children N FILE\n";
        return 2;
    }
    const long size = std::strtol(argv[2], nullptr, 10);
    if (size < 1) {
        std::cerr << "walk_shape_store: N must be positive\n";
        return 2;
    }
    try {
        kto::StoreWriter writer(argv[3], true);
        if (shape == "attributes") {
            const std::int64_t entry = writer.addEntry(kto::StoreWriter::kRoot, "Wide",
                                                       "CLASS-Server", 1, std::uint64_t{11} << 32);
            for (long i = 0; i < size; ++i) {
                writer.addAttribute(entry, numbered("ATTR-", i), 7, 0,
                                    {kto::utf16Value(numbered("value ", i))});
            }
        } else {
            for (long i = 0; i < size; ++i) {
                const long n = (i * 7919) % size;
                const std::int64_t entry =
                    writer.addEntry(kto::StoreWriter::kRoot, numbered("SRV", n), "CLASS-Server", 1,
                                    (std::uint64_t{11} << 32) | std::uint64_t(n));
                writer.addAttribute(entry, "KTOSrvBrowserName", 7, 0, {kto::utf16Value("server")});
                writer.addAttribute(entry, "ATTRIBUTE-uid", 5, 0,
                                    {kto::littleEndian(std::uint64_t(n) + 1, 8)});
            }
        }
        writer.commit();
    } catch (const std::exception& error) {
        std::cerr << "walk_shape_store: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
