// Value text of any type from any bytes, and the label of an entry whose name, class, key and
// naming attributes come from the bytes.
#include "FuzzFile.h"
#include "KtoDirect.h"
#include "KtoText.h"
#include "NodeText.h"
#include "StoreWriter.h"

#include <cstring>

namespace {

std::uint64_t readNumber(const std::uint8_t*& data, std::size_t& size, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width && size > 0; ++i, ++data, --size) {
        value |= std::uint64_t{*data} << (8 * i);
    }
    return value;
}

// A piece of the input: one length byte, then that many bytes.
std::string readPiece(const std::uint8_t*& data, std::size_t& size) {
    const std::size_t length = std::min<std::size_t>(readNumber(data, size, 1), size);
    std::string piece(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;
    return piece;
}

void formatLabel(const std::uint8_t* data, std::size_t size) {
    const std::string store = fuzz::scratchFolder() + "/label.db";
    std::remove(store.c_str());
    const std::uint64_t key = readNumber(data, size, 8);
    const std::string name = readPiece(data, size);
    const std::string className = readPiece(data, size);
    const auto attributeType = static_cast<std::uint16_t>(readNumber(data, size, 2));
    try {
        kto::StoreWriter writer(store, true);
        const std::int64_t id =
            writer.addEntry(kto::StoreWriter::kRoot, name.empty() ? "x" : name, className, 0, key);
        for (const char* attribute : {"KTOAppBrowserName", "WxAppBrowserName", "KTOSrvBrowserName",
                                      "WXServerName", "FTAName", "ATTRIBUTE-contextNodeID"}) {
            const std::string value = readPiece(data, size);
            writer.addAttribute(id, attribute, attributeType, 0,
                                {kto::Bytes(value.begin(), value.end())});
        }
        writer.commit();
    } catch (const kto::StoreWriteError&) {
        return; // names the writer refuses never reach a store
    }
    KTO_SetDataSourceLocation(nullptr, ("sqlite:" + store).c_str());
    KTO_PS_Directory directory;
    if (directory.OpenDataSource(nullptr, 0, 0) != KTO_OK) {
        return;
    }
    KTO_DIR_SearchHelper search(directory, 1, u"", 1, u"*", u"*");
    std::uint32_t count = 0;
    KTOString entryName;
    KTO_DIR_Entry entry;
    if (search.Search(count) == KTO_OK && search.GetFirstEntry(entryName, entry) == KTO_OK) {
        char16_t label[tarnel::kLabelCapacity];
        tarnel::FormatEntryLabel(entry, entryName.view(), label);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool label = (data[0] & 1) != 0;
    ++data;
    --size;
    if (label) {
        formatLabel(data, size);
        return 0;
    }
    const auto type = static_cast<std::uint32_t>(readNumber(data, size, 4));
    // A copy of exactly the value's bytes, so that any read past them is caught.
    std::unique_ptr<std::uint8_t[]> value(new std::uint8_t[size ? size : 1]);
    std::memcpy(value.get(), data, size);
    char16_t text[tarnel::kLabelCapacity];
    tarnel::FormatValueText(type, value.get(), static_cast<std::uint32_t>(size), text);
    return 0;
}
