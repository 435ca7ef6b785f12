// Creates a store in PostgreSQL. Only the store tool and test fixtures link this.
#pragma once

#include "StoreWriter.h"
#include "WriterInput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kto {

namespace pg {
class Connection;
}

// Writes into a new schema inside one transaction; commit() builds the indexes and then, in the
// same transaction, drops the store it replaces and renames the new schema into its place. So
// a reader sees the old store or the new one, whole; a failed or abandoned write leaves nothing.
// The swap waits for the read holds open on the old store to end.
class PgStoreWriter final : public StoreWriterBase {
public:
    // `conninfo` is the location after "postgresql:"; the store is the schema a reader of it
    // would read. An existing store is replaced only with `overwrite`; a schema that is not a
    // store is never replaced.
    PgStoreWriter(const std::string& conninfo, bool overwrite);
    ~PgStoreWriter() override;

    std::int64_t addEntry(std::int64_t parent, std::string_view name, std::string_view className,
                          std::uint32_t tag, std::uint64_t key) override;
    void addAttribute(std::int64_t entry, std::string_view name, std::uint16_t type,
                      std::uint16_t flag, const std::vector<Bytes>& values) override;
    void commit() override;

    // The schema the store goes to, unquoted.
    const std::string& schema() const { return target_; }
    // Escape hatch for tests that need a store with a fault no writer would make: runs SQL in
    // the write's transaction, with search_path set to the new schema.
    void execute(const std::string& sql);

private:
    void run(const std::string& sql, const char* what);
    void copy(const char* table, const char* columns, std::string& rows);
    void flushIfLarge();
    void flush();

    std::unique_ptr<pg::Connection> conn_;
    std::string target_;
    std::string quotedTarget_;
    std::string quotedStaging_;
    bool targetExists_ = false;
    bool committed_ = false;
    std::string entryRows_;
    std::string attributeRows_;
    std::string valueRows_;
    std::int64_t nextId_ = 1;
    std::unordered_set<std::string> namesUnderParents_;
    std::unordered_set<std::string> attributeNames_; // entry id and name
    std::unordered_map<std::int64_t, std::int32_t> nextAttributeSeq_;
};

} // namespace kto
