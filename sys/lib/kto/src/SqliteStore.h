// The embedded store: an SQLite file, opened read-only and treated as untrusted.
#pragma once

#include "EntriesAhead.h"
#include "ReadAheadShared.h"
#include "RememberedDns.h"
#include "SqliteOpen.h"
#include "SqliteRows.h"
#include "StoreBackend.h"
#include "ValuesAhead.h"
#include "WideLevel.h"
#include "sqlite/Database.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kto {

class SqliteStore final : public StoreBackend, public std::enable_shared_from_this<SqliteStore> {
public:
    static KTO_STATUS open(const std::string& path, std::shared_ptr<StoreBackend>& out);

    KTO_STATUS resolve(std::u16string_view dn, EntryId& id) override;
    KTO_STATUS children(EntryId parent, std::vector<EntryRow>& out) override;
    KTO_STATUS contents(EntryId entry, EntryContents& out) override;
    KTO_STATUS attributeValues(EntryId entry, std::u16string_view name,
                               EntryContents& out) override;
    KTO_STATUS search(std::u16string_view dn, EntryId& id, std::vector<EntryRow>& out) override;
    KTO_STATUS holdReads(std::shared_ptr<ReadHold>& hold) override;
    // Drops what was read ahead; the hold it belonged to ends.
    void forgetReadAhead() noexcept;
    // Entries and attributes read ahead in this hold and given back since.
    std::size_t aheadGivenBack() const noexcept {
        return entriesAhead_.givenBack() + valuesAhead_.givenBack();
    }

private:
    SqliteStore() = default;

    KTO_STATUS childId(EntryId parent, std::u16string_view name, EntryId& id);
    // The rest of a wide level; SQLite's result code.
    int wideChildren(EntryId parent, EntryId after, LastClass& lastClass,
                     std::vector<EntryRow>& out);
    int restOfLevel(EntryId parent, EntryId after, LastClass& lastClass,
                    std::vector<EntryRow>& out);
    // Whether a hold stands; forgets what was read ahead for an earlier one.
    bool sameHold();
    bool levelContents(EntryId entry, EntryContents& out);

    sqlite::Database db_;
    std::string path_;  // absolute: other connections read parts of wide levels
    FileIdentity file_; // the file db_ opened
    sqlite::Statement childByName_;
    sqlite::Statement children_;
    sqlite::Statement contents_;
    sqlite::Statement contentAttributes_; // the two passes contents() pairs itself
    sqlite::Statement contentValues_;
    sqlite::Statement attributeValues_;
    sqlite::Statement firstRead_;
    sqlite::Statement childIds_;
    sqlite::Statement entryRange_;
    std::weak_ptr<ReadHold> hold_;

    // What is read ahead holds within one hold.
    std::weak_ptr<ReadHold> aheadHold_;
    ReadAheadShared shared_{db_, damagedRows()};
    EntriesAhead entriesAhead_{shared_};
    ValuesAhead valuesAhead_{shared_};
    WideLevel wideLevel_{shared_, path_, file_};
};

} // namespace kto
