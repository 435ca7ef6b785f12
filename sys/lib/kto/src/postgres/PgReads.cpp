/*
 * Keeps each statement to a fixed number of rows by asking for one row more than the limit: that
 * extra row is never handed on as data, it only tells that more follow. readPaged() then continues
 * after the last row taken, while readForIds() records the id at which the rows stop and leaves
 * the rest to its caller. Both go through run(), which refuses a result larger than the limit
 * allows.
 */
#include "postgres/PgReads.h"

#include "postgres/PgRows.h"

#include <algorithm>
#include <string_view>

namespace kto {

PgReadLimits readLimits(const char* setting) {
    PgReadLimits limits;
    std::string_view rest = setting ? setting : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(", ");
        const std::string_view item = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = item.substr(0, equals);
        const std::string_view digits = item.substr(equals + 1);
        std::size_t value = 0;
        // Nine digits at most keep the value within an int for `fetch` and the sum below from
        // overflowing. An item refused here leaves its default: "parents=4,rows=x" changes only
        // parents.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        for (const char digit : digits) {
            value = value * 10 + static_cast<std::size_t>(digit - '0');
        }
        if (value == 0) {
            continue;
        }
        if (key == "parents") {
            limits.parents = std::min(limits.parents, value);
        } else if (key == "rows") {
            limits.rows = std::min(limits.rows, value);
        } else if (key == "ids") {
            limits.ids = std::min(limits.ids, value);
        } else if (key == "fetch") {
            limits.fetch = std::min(limits.fetch, static_cast<int>(value));
        }
    }
    return limits;
}

KTO_STATUS PgReads::run(const char* statement, const std::vector<const char*>& parameters,
                        pg::Result& out) {
    if (const KTO_STATUS status = conn_.run(statement, parameters, out); status != KTO_OK) {
        return status;
    }
    if (static_cast<std::size_t>(PQntuples(out.get())) > limits_.rows + 1) {
        return KTO_E_INTERNAL;
    }
    return KTO_OK;
}

KTO_STATUS PgReads::readPaged(const char* statement, std::vector<std::string> start,
                              std::initializer_list<KeyColumn> keys, const TakeBatch& take) {
    // The keys are the last of `start`: for {parent, after} with one key this is 1, so later
    // batches replace `after` and keep the parent. It is computed before the row limit is
    // appended.
    const std::size_t firstKey = start.size() - keys.size();
    start.push_back(std::to_string(limits_.rows + 1));
    std::vector<const char*> parameters;
    for (;;) {
        // Rebuilt for each batch, since assigning a new key may move a string's buffer.
        parameters.clear();
        for (const std::string& parameter : start) {
            parameters.push_back(parameter.c_str());
        }
        pg::Result result;
        if (const KTO_STATUS status = run(statement, parameters, result); status != KTO_OK) {
            return status;
        }
        const int count = PQntuples(result.get());
        const int taken = std::min(count, static_cast<int>(limits_.rows));
        const bool more = count > taken;
        if (!take(result.get(), taken, more) || !more) {
            return KTO_OK;
        }
        // The keys come from the last row taken, not the extra one, which the next batch must
        // bring again.
        std::size_t at = firstKey;
        for (const KeyColumn key : keys) {
            start[at++] =
                std::to_string(key.wide ? pg::int64At(result.get(), taken - 1, key.column)
                                        : pg::int32At(result.get(), taken - 1, key.column));
        }
    }
}

KTO_STATUS PgReads::readForIds(const char* statement, const EntryId* first, const EntryId* last,
                               PgIdsRead& out) {
    // Resets `cut` too, so with no ids whole() is true for any id.
    out = PgIdsRead();
    if (first == last) {
        return KTO_OK;
    }
    const std::string array = pgrows::idArray(first, last);
    const std::string limit = std::to_string(limits_.rows + 1);
    if (const KTO_STATUS status = run(statement, {array.c_str(), limit.c_str()}, out.rows);
        status != KTO_OK) {
        return status;
    }
    out.count = PQntuples(out.rows.get());
    if (static_cast<std::size_t>(out.count) > limits_.rows) {
        out.cut = true;
        // Taken from the extra row: with a limit of 3, ids 5, 5, 5, 8 give cutAt 8 and leave 5
        // whole, while 5, 5, 8, 8 leave 8 in part.
        out.cutAt = pg::int64At(out.rows.get(), out.count - 1, 0);
        --out.count;
    }
    return KTO_OK;
}

} // namespace kto
