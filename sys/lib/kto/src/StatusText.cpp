/*
 * Turns a status code into a short fixed English phrase. The result is a string literal, so it is
 * never null and the caller must not free it.
 */
#include "KtoDirect.h"

const char* KTO_StatusText(KTO_STATUS status) {
    switch (status) {
    case KTO_OK:
        return "ok";
    case KTO_NO_MORE:
        return "nothing more";
    case KTO_E_NO_SOURCE:
        return "no location configured";
    case KTO_E_FILE_MISSING:
        return "file missing";
    case KTO_E_NOT_SQLITE:
        return "not a store: not an SQLite database";
    case KTO_E_NOT_STORE:
        return "not a store";
    case KTO_E_SCHEMA_VERSION:
        return "a store of an unknown version";
    case KTO_E_LOCKED:
        return "locked";
    case KTO_E_CORRUPT:
        return "damaged";
    case KTO_E_NOT_OPEN:
        return "not open";
    case KTO_E_NO_ENTRY:
        return "no such entry";
    case KTO_E_BAD_ARGUMENT:
        return "malformed name or argument";
    case KTO_E_UNSUPPORTED:
        return "a kind of location this build cannot open";
    case KTO_E_INTERNAL:
        return "internal error";
    default:
        // Codes without a case are told apart by sign alone: a positive one reads like
        // KTO_NO_MORE, any other as a failure.
        return status > 0 ? "nothing more" : "unknown failure";
    }
}
