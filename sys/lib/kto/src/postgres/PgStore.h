// The shared store: a PostgreSQL schema read over libpq, from a primary or a hot standby.
#pragma once

#include "ReadWholeRule.h"
#include "StoreBackend.h"
#include "postgres/PgConnection.h"
#include "postgres/PgContentsAhead.h"
#include "postgres/PgLevelAhead.h"
#include "postgres/PgReads.h"
#include "postgres/PgWholeRead.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kto {

// Whether `schema` on the connection is a store of the known version: KTO_E_NOT_STORE when a
// table is missing or not a table, KTO_E_SCHEMA_VERSION for another or no version.
KTO_STATUS validateStore(pg::Connection& conn, const std::string& schema);

class PgStore final : public StoreBackend, public std::enable_shared_from_this<PgStore> {
public:
    // `conninfo` is the location after "postgresql:". The store is the first schema of the
    // connection's search_path, or "kto" when nothing sets one.
    static KTO_STATUS open(const std::string& conninfo, std::shared_ptr<StoreBackend>& out);
    ~PgStore() override;

    KTO_STATUS resolve(std::u16string_view dn, EntryId& id) override;
    KTO_STATUS children(EntryId parent, std::vector<EntryRow>& out) override;
    KTO_STATUS contents(EntryId entry, EntryContents& out) override;
    KTO_STATUS search(std::u16string_view dn, EntryId& id, std::vector<EntryRow>& out) override;
    // A hold is one REPEATABLE READ READ ONLY transaction: everything read inside it comes from
    // one snapshot, and only inside it are rows read ahead. After a failure inside a hold every
    // read of that hold fails, so no caller mixes what it read before with what it did not get.
    KTO_STATUS holdReads(std::shared_ptr<ReadHold>& hold) override;

private:
    class Transaction;
    PgStore() = default;
    void endHold();
    // `status`, which a failure of the hold's reads makes the status of every read after it.
    KTO_STATUS fail(KTO_STATUS status);
    KTO_STATUS childId(EntryId parent, std::u16string_view name, EntryId& id);
    // The entry `dn` names, found from the root in one statement.
    KTO_STATUS resolveAll(std::u16string_view dn, EntryId& id);
    void dropReadAhead();

    // Once a walk has searched below a good part of the store inside one hold, it is read whole
    // and the rest of the hold is answered from that. Whether the hold's walk has now asked
    // `asked` times what reading the store whole answers:
    KTO_STATUS readWholeNow(std::size_t asked, bool& now);
    KTO_STATUS readWhole();

    pg::ConnectionParameters parameters_; // as opened, with the timeouts
    PgReadLimits limits_;
    pg::Connection conn_;
    PgReads reads_{conn_, limits_};
    int holds_ = 0; // 1 while a hold lives
    std::weak_ptr<ReadHold> hold_;
    KTO_STATUS holdStatus_ = KTO_OK;
    std::string lockTables_;
    PgWholeStatements wholeStatements_;

    // Read ahead within the outermost hold, dropped when it ends: a store swapped in by an
    // import has other ids, so nothing read in one snapshot answers in another.
    PgLevelAhead levels_{reads_};
    PgContentsAhead contentsAhead_{reads_};
    // The DNs this hold searched below are remembered in walkPath().remembered(), and forgotten
    // with the hold: other sessions may write between two snapshots.
    std::size_t searchesInHold_ = 0;
    ReadWholeRule rule_;
    bool entriesTried_ = false; // whether this hold has read, or tried to read, the store whole
    PgWholeStore whole_;
};

} // namespace kto
