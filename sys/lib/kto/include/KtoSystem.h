// Directory objects: search helper, entry, attribute, string, and the service they search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using KTO_STATUS = std::int32_t;

// Zero: an item was delivered. Positive: nothing more to deliver. Negative: a failure.
enum : KTO_STATUS {
    KTO_OK = 0,
    KTO_NO_MORE = 1,
    KTO_E_NO_SOURCE = -1,      // the data source has no usable location configured
    KTO_E_FILE_MISSING = -2,   // the store file does not exist
    KTO_E_NOT_SQLITE = -3,     // the file is not an SQLite database
    KTO_E_NOT_STORE = -4,      // an SQLite database, but not a directory store
    KTO_E_SCHEMA_VERSION = -5, // a store of a schema version this library does not know
    KTO_E_LOCKED = -6,         // the store stayed locked beyond the busy wait
    KTO_E_CORRUPT = -7,        // truncated or damaged
    KTO_E_NOT_OPEN = -8,       // the service has no open data source
    KTO_E_NO_ENTRY = -9,       // the base DN names no entry
    KTO_E_BAD_ARGUMENT = -10,  // a malformed DN, scope or filter
    KTO_E_UNSUPPORTED = -11,   // a location scheme this build cannot reach
    KTO_E_INTERNAL = -12,
    KTO_E_CREDENTIALS_IN_LOCATION = -13, // a location carrying a password: refused unread
    KTO_E_UNREACHABLE = -14,    // the server cannot be reached, refused us or stopped answering
    KTO_E_PERMISSION = -15,     // the store file, or the server's store, may not be read by us
    KTO_E_LIMIT = -16,          // reading the store would take more time or memory than allowed
    KTO_E_AUTHENTICATION = -17, // the server refused who we are: password, role or host rule
    KTO_E_NO_DATABASE = -18,    // the server has no database of the location's name
    KTO_E_TIMEOUT = -19,        // the server cancelled a statement at its time limit
    KTO_E_NOT_FILE = -20,       // the store's path names a FIFO, a device or a folder
    KTO_E_SQLITE_ERROR = -21,   // SQLite failed in a way it gives no more particular code for
};

namespace kto {
class ReadHold;
class StoreBackend;
struct EntryContents;
struct EntryRow;
} // namespace kto

// A UTF-16 string; also the text form of distinguished names and 64-bit identifiers.
class KTOString {
public:
    KTOString() = default;
    KTOString(const char16_t* text); // null reads as empty
    explicit KTOString(std::u16string_view text);
    // Fixed-width text ("0x" and 16 upper-case hex digits), so sorting the texts sorts the numbers.
    explicit KTOString(std::uint64_t number);

    KTOString& operator=(const char16_t* text);
    KTOString& operator=(std::u16string_view text);

    // Extends the DN held by one relative name, escaping '/' and '\' inside it.
    KTOString& appendDistinguishedName(std::u16string_view component);

    const char16_t* text() const noexcept { return value_.c_str(); }
    std::u16string_view view() const noexcept { return value_; }
    bool empty() const noexcept { return value_.empty(); }
    std::size_t length() const noexcept { return value_.size(); }

    friend bool operator==(const KTOString& a, const KTOString& b) { return a.value_ == b.value_; }

private:
    std::u16string value_;
};

// What a search runs against; KTO_PS_Directory (KtoDirect.h) is the one kind there is.
class KTO_DIR_ServiceInterface {
public:
    KTO_DIR_ServiceInterface();
    virtual ~KTO_DIR_ServiceInterface();
    KTO_DIR_ServiceInterface(const KTO_DIR_ServiceInterface&) = delete;
    KTO_DIR_ServiceInterface& operator=(const KTO_DIR_ServiceInterface&) = delete;

    // The open store, or null. Searches and entries share it, so a close never leaves them
    // dangling.
    const std::shared_ptr<kto::StoreBackend>& store() const noexcept { return store_; }

    // How many damaged rows of the open store its reads have left out of what they delivered,
    // each counted once (`ktostore check` names them); zero with no store open.
    std::uint64_t DamagedRowsSkipped() const noexcept;

protected:
    std::shared_ptr<kto::StoreBackend> store_;
};

class KTO_DIR_Attribute {
public:
    KTOString name;
    std::uint16_t type = 0;
    std::uint16_t flagWord = 0;
};

// One entry of a search; reused for every entry the search delivers.
class KTO_DIR_Entry {
public:
    KTO_DIR_Entry();
    ~KTO_DIR_Entry();
    KTO_DIR_Entry(const KTO_DIR_Entry&) = delete;
    KTO_DIR_Entry& operator=(const KTO_DIR_Entry&) = delete;

    KTOString className;
    KTOString dn;
    std::uint32_t entryTag = 0;
    std::uint64_t entryKey = 0;

    KTO_STATUS SetDN(const KTOString& fullDn);

    // `other` is cleared and `count` gets the number of values.
    KTO_STATUS GetFirstAttribute(KTOString& name, KTOString& other, std::uint16_t& type,
                                 std::uint32_t& count);
    KTO_STATUS GetNextAttribute(KTOString& name, KTOString& other, std::uint16_t& type,
                                std::uint32_t& count);

    // On success `value` points at the value's bytes, valid until the next call on this entry,
    // and `length` holds their number. `extra` gets the value's position within the attribute.
    KTO_STATUS GetFirstValue(const char16_t* attributeName, const void*& value,
                             std::uint32_t& length, std::uint32_t& extra);
    // Continues the values of the attribute named in the last GetFirstValue.
    KTO_STATUS GetNextValue(const char16_t* attributeName, const void*& value,
                            std::uint32_t& length, std::uint32_t& extra);

    // The first attribute of that name, or null.
    const KTO_DIR_Attribute* GetAttribute(const char16_t* name);

private:
    friend class KTO_DIR_SearchHelper;
    void assign(std::shared_ptr<kto::StoreBackend> store, std::int64_t id);
    KTO_STATUS load();
    KTO_STATUS loadValuesOf(std::u16string_view attributeName);
    void noteUse() noexcept;
    KTO_STATUS deliverValue(const void*& value, std::uint32_t& length, std::uint32_t& extra);
    KTO_STATUS deliverAttribute(KTOString& name, KTOString& other, std::uint16_t& type,
                                std::uint32_t& count);
    std::size_t findAttribute(std::u16string_view name);
    void indexThrough(std::size_t end);
    void forgetIndex() noexcept;

    std::shared_ptr<kto::StoreBackend> store_;
    std::int64_t id_ = 0;
    bool loaded_ = false;
    std::unique_ptr<kto::EntryContents> contents_;
    std::size_t nextAttribute_ = 0;
    std::size_t valueAttribute_ = 0;
    std::size_t nextValue_ = 0;
    bool valuesOpen_ = false;
    // The contents' name index holds their first `indexed_` attributes: made as they are
    // delivered, or whole at the first other question; either way asking for the one just
    // delivered (the first of its name is deliveredFirst_) costs no lookup.
    std::size_t indexed_ = 0;
    std::vector<bool> repeated_; // of those indexed: an attribute before it has its name
    std::size_t deliveredFirst_ = static_cast<std::size_t>(-1);
    // How this entry was read since it was given: not yet, for one attribute's values only (the
    // first GetFirstValue), or more. Tells the store whether reading one attribute pays.
    enum class Use : std::uint8_t { None, OneAttribute, More };
    Use use_ = Use::None;
};

// A one-level search: the entries directly below a base DN, in the store's stable order.
class KTO_DIR_SearchHelper {
public:
    KTO_DIR_SearchHelper(KTO_DIR_ServiceInterface& service, std::uint8_t scope,
                         const char16_t* baseDn, std::uint32_t searchOption, const char16_t* filter,
                         const char16_t* filter2);
    ~KTO_DIR_SearchHelper();
    KTO_DIR_SearchHelper(const KTO_DIR_SearchHelper&) = delete;
    KTO_DIR_SearchHelper& operator=(const KTO_DIR_SearchHelper&) = delete;

    // Resolves the base DN and reads the level; `count` gets the number of entries found.
    KTO_STATUS Search(std::uint32_t& count);
    KTO_STATUS GetFirstEntry(KTOString& name, KTO_DIR_Entry& entry);
    KTO_STATUS GetNextEntry(KTOString& name, KTO_DIR_Entry& entry);

private:
    KTO_STATUS deliver(KTOString& name, KTO_DIR_Entry& entry);

    std::shared_ptr<kto::StoreBackend> store_;
    std::uint8_t scope_;
    std::u16string baseDn_;
    std::u16string filter_;
    std::u16string filter2_;
    std::vector<kto::EntryRow> found_;
    std::size_t next_ = 0;
    bool searched_ = false;
    std::shared_ptr<kto::ReadHold> hold_; // after store_: ends before it
    bool baseResolved_ = false;           // then baseId_ stands for baseDn_, which is let go
    std::int64_t baseId_ = 0;
};
