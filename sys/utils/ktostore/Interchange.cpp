/*
 * Carries stores to and from a text form with one JSON object per line and one entry per object.
 * On import a line is parsed strictly into a record, which goes to a writer that is committed only
 * after the whole input has been read; errors raised while handling a line gain its number. On
 * export the entries are read in turn, their full names are built from those of their parents, and
 * each record is written as a line. Values appear in a readable form where parsing it gives back
 * the same bytes, and otherwise in hex, so both directions share the value parser.
 */
#include "Interchange.h"

#include "KtoStoreTool.h"
#include "KtoText.h"
#include "KtoValue.h"
#include "PgStoreWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <initializer_list>
#include <istream>
#include <limits>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ktostore {
namespace {

using Json = nlohmann::ordered_json;

// The digits are a minimum width: 0x1F with 1 gives "0x1F", and with 16 it is filled up with
// zeros. Sixteen digits, the prefix and the final NUL take 19 of the 24 characters.
std::string hexNumber(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*" PRIX64, digits, value);
    return text;
}

// A number or a "0x..." string, within [minimum, maximum]; a "0x" string gives the raw bits
// of up to `hexMaximum`.
std::int64_t numberField(const Json& field, const char* what, std::int64_t minimum,
                         std::uint64_t maximum, std::uint64_t hexMaximum, std::uint64_t* wide) {
    // The result is passed on twice: as a signed return value, and through `wide` as all 64 bits.
    // A caller whose range goes above the signed maximum has to use `wide`, as the returned value
    // turns negative there.
    std::uint64_t value = 0;
    bool negative = false;
    std::int64_t signedValue = 0;
    if (field.is_number_unsigned()) {
        value = field.get<std::uint64_t>();
    } else if (field.is_number_integer()) {
        // The parser stores numbers without a minus sign as unsigned, so parsed input gets here
        // with negative ones. A number with a fraction or exponent, such as 1.0, is neither kind
        // and is refused at the end.
        signedValue = field.get<std::int64_t>();
        negative = signedValue < 0;
        value = static_cast<std::uint64_t>(signedValue);
    } else if (field.is_string()) {
        const std::string text = field.get<std::string>();
        // The prefix and 1 to 16 digits make 3 to 18 characters. With the length and the digits
        // checked first, stoull below can neither overflow nor stop early.
        if (text.size() < 3 || text.size() > 18 || text[0] != '0' ||
            (text[1] != 'x' && text[1] != 'X') ||
            text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) {
            throw InterchangeError(std::string(what) + " must be a number or a \"0x...\" string");
        }
        value = std::stoull(text.substr(2), nullptr, 16);
        // A hex string is checked against the width and not against the signed range: for i8,
        // "0xFF" passes as the bits of -1, although the number 255 would be refused.
        if (value > hexMaximum) {
            throw InterchangeError(std::string(what) + " is out of range");
        }
        if (wide) {
            *wide = value;
        }
        return static_cast<std::int64_t>(value);
    } else {
        throw InterchangeError(std::string(what) + " must be a number or a \"0x...\" string");
    }
    // Negative numbers are compared as signed and the rest as unsigned, so values above the signed
    // 64-bit maximum are not mistaken for negative ones. For i8, -129 fails the first test and 128
    // the second.
    if (negative ? signedValue < minimum : value > maximum) {
        throw InterchangeError(std::string(what) + " is out of range");
    }
    if (wide) {
        *wide = value;
    }
    return negative ? signedValue : static_cast<std::int64_t>(value);
}

kto::Bytes parseHex(const std::string& text) {
    // Checked as a whole before converting, since stoul would accept signs and spaces and stop
    // quietly at a wrong character. An empty string passes and gives no bytes.
    if (text.size() % 2 != 0 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw InterchangeError("\"hex\" must be an even number of hex digits");
    }
    kto::Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

kto::Bytes parseValue(const Json& value) {
    // Exactly one field, because its key selects the form; with two there would be no telling
    // which one counts.
    if (!value.is_object() || value.size() != 1) {
        throw InterchangeError("a value must be an object with exactly one field");
    }
    const std::string form = value.begin().key();
    const Json& field = value.begin().value();
    struct Integer {
        const char* name;
        std::size_t width;
        std::int64_t minimum;
        std::uint64_t maximum;
    };
    // The first maximum applies to plain numbers; the limit for hex strings is worked out from the
    // width below.
    static const Integer integers[] = {
        {"u8", 1, 0, 0xFF},        {"u16", 2, 0, 0xFFFF},
        {"u32", 4, 0, 0xFFFFFFFF}, {"u64", 8, 0, std::numeric_limits<std::uint64_t>::max()},
        {"i8", 1, -128, 127},      {"i16", 2, -32768, 32767},
    };
    if (form == "text") {
        if (!field.is_string()) {
            throw InterchangeError("\"text\" must be a string");
        }
        return kto::utf16Value(field.get<std::string>());
    }
    if (form == "hex") {
        if (!field.is_string()) {
            throw InterchangeError("\"hex\" must be a string");
        }
        return parseHex(field.get<std::string>());
    }
    for (const Integer& integer : integers) {
        if (form == integer.name) {
            // Eight bytes are treated apart because shifting a 64-bit number by 64 is undefined.
            // For two bytes the formula gives 0x10000 - 1, or 0xFFFF.
            const std::uint64_t hexMaximum = integer.width == 8
                                                 ? std::numeric_limits<std::uint64_t>::max()
                                                 : (std::uint64_t{1} << (8 * integer.width)) - 1;
            std::uint64_t bits = 0;
            // The returned number is not needed, only the bits. A negative one arrives in two's
            // complement, so -2 as i8 is cut to the single byte FE.
            numberField(field, integer.name, integer.minimum, integer.maximum, hexMaximum, &bits);
            return kto::littleEndian(bits, integer.width);
        }
    }
    throw InterchangeError("unknown value form \"" + form + "\"");
}

// A missing field and one of the wrong type get different messages, both naming the field. With T
// as Json any type passes, which leaves the check to numberField.
template <typename T> T required(const Json& object, const char* field) {
    const auto found = object.find(field);
    if (found == object.end()) {
        throw InterchangeError(std::string("missing \"") + field + "\"");
    }
    try {
        return found->template get<T>();
    } catch (const nlohmann::json::exception&) {
        throw InterchangeError(std::string("\"") + field + "\" has the wrong type");
    }
}

Json hexValue(const kto::Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0xF]);
    }
    Json value = Json::object();
    value["hex"] = hex;
    return value;
}

// The readable form its type calls for, when the bytes are exactly that form.
Json readableValue(kto::ValueForm form, const kto::Bytes& bytes) {
    using kto::ValueForm;
    const std::uint64_t number = kto::readLittleEndian(bytes.data(), bytes.size());
    Json value = Json::object();
    switch (form) {
    case ValueForm::Text: {
        // Room for one UTF-16 unit per two bytes, then shortened to the length that
        // readValueString returns.
        std::u16string text(bytes.size() / 2, u'\0');
        text.resize(kto::readValueString(bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                         text.data(), text.size()));
        value["text"] = kto::toUtf8(text);
        break;
    }
    case ValueForm::U8:
        value["u8"] = number;
        break;
    case ValueForm::U16:
        value["u16"] = number;
        break;
    case ValueForm::U32:
        value["u32"] = number;
        break;
    case ValueForm::U64:
        // Written as a string because many JSON readers hold numbers as doubles, which are exact
        // only up to 2 to the power of 53.
        value["u64"] = hexNumber(number, 1);
        break;
    case ValueForm::I8:
        // The cast brings back the sign: the byte FE is read as 254 and written as -2.
        value["i8"] = static_cast<std::int8_t>(number);
        break;
    case ValueForm::I16:
        value["i16"] = static_cast<std::int16_t>(number);
        break;
    case ValueForm::Hex:
        return hexValue(bytes);
    }
    return value;
}

// Hex unless importing the readable form gives back exactly these bytes.
Json formatValue(std::uint16_t type, const kto::Bytes& bytes) {
    const kto::ValueForm form = kto::intendedForm(type);
    // The fit is tested before the readable form is built, as readableValue picks its field by
    // form alone and does not check the number of bytes.
    if (form == kto::ValueForm::Hex || !kto::fitsForm(form, bytes.data(), bytes.size())) {
        return hexValue(bytes);
    }
    Json value = readableValue(form, bytes);
    // The form is parsed back by the code that import uses, so a change to either side that breaks
    // the match leads to hex output and not to altered bytes.
    return parseValue(value) == bytes ? value : hexValue(bytes);
}

// A NUL ends a name for every reader of UTF-16 text, so a name past one would show cut short.
std::string withoutNul(std::string text, const char* what) {
    // JSON can carry a NUL as an escape, and std::string keeps it, so it has to be looked for
    // here.
    if (text.find('\0') != std::string::npos) {
        throw InterchangeError(std::string(what) + " holds a NUL character");
    }
    return text;
}

// Colons outside strings: in valid JSON, one for each key written.
std::size_t keysWritten(std::string_view line) {
    std::size_t count = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : line) {
        if (escaped) {
            escaped = false;
        } else if (inString) {
            escaped = c == '\\';
            inString = c != '"';
        } else if (c == '"') {
            inString = true;
        } else if (c == ':') {
            ++count;
        }
    }
    return count;
}

// The keys of every object in `json`, with a stack of its own for JSON of any depth.
std::size_t keysHeld(const Json& json) {
    std::size_t count = 0;
    std::vector<const Json*> pending{&json};
    while (!pending.empty()) {
        const Json* next = pending.back();
        pending.pop_back();
        if (next->is_object()) {
            // An object's size is the number of keys left after the parser has merged equal ones.
            // Arrays add nothing themselves but are searched for objects inside them.
            count += next->size();
        }
        if (next->is_structured()) {
            for (const Json& child : *next) {
                pending.push_back(&child);
            }
        }
    }
    return count;
}

// The first key that `line` (valid JSON) gives twice in one object.
std::string keyGivenTwice(const std::string& line) {
    std::vector<std::unordered_set<std::string>> open; // the keys of each object being parsed
    std::string twice;
    // A key belongs to the innermost open object, so the same key in two different objects is no
    // repeat. The callback returns true throughout, so parsing goes on to the end, and the test
    // for an empty `twice` keeps the first repeat found.
    const Json::parser_callback_t seeKeys = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == Json::parse_event_t::object_end && !open.empty()) {
            open.pop_back();
        } else if (event == Json::parse_event_t::key && !open.empty() && parsed.is_string() &&
                   !open.back().insert(parsed.get<std::string>()).second && twice.empty()) {
            twice = parsed.get<std::string>();
        }
        return true;
    };
    const Json whole = Json::parse(line, seeKeys, false); // read for its keys alone
    return twice;
}

// The JSON of one line. The parser keeps one of two equal keys in an object and drops the other
// without a word, so a line whose objects hold fewer keys than it writes gives one twice; only
// then is it parsed again, more slowly, to say which.
Json parseLine(const std::string& line) {
    // The last argument turns parse exceptions off; bad input then gives a discarded value. That
    // test must come before the counts, as counting colons means something for valid JSON only.
    Json object = Json::parse(line, nullptr, false);
    if (object.is_discarded()) {
        throw InterchangeError("not valid JSON");
    }
    // {"a":1,"a":2} writes two keys and holds one, so it is refused. Dumping the key as JSON puts
    // it in quotes with its special characters escaped.
    if (keysHeld(object) != keysWritten(line)) {
        throw InterchangeError(Json(keyGivenTwice(line)).dump() + " is given twice");
    }
    return object;
}

// A field the format does not have is most likely a misspelt one whose value would be lost.
void refuseUnknownFields(const Json& object, std::initializer_list<std::string_view> known,
                         const char* where) {
    for (const auto& field : object.items()) {
        if (std::find(known.begin(), known.end(), field.key()) == known.end()) {
            throw InterchangeError(std::string("unknown field ") + Json(field.key()).dump() +
                                   where);
        }
    }
}

} // namespace

EntryRecord parseEntryLine(const std::string& line) {
    const Json object = parseLine(line);
    if (!object.is_object()) {
        throw InterchangeError("an entry must be a JSON object");
    }
    // Unknown fields are refused before required ones are looked up, so a misspelt "class" is
    // reported by its wrong name and not as missing.
    refuseUnknownFields(object, {"dn", "class", "tag", "key", "attributes"}, "");
    try {
        EntryRecord entry;
        entry.dn = withoutNul(required<std::string>(object, "dn"), "\"dn\"");
        entry.className = withoutNul(required<std::string>(object, "class"), "\"class\"");
        entry.tag = static_cast<std::uint32_t>(
            numberField(required<Json>(object, "tag"), "tag", 0, 0xFFFFFFFF, 0xFFFFFFFF, nullptr));
        // The key may use all 64 bits, so it is taken through the last argument and the signed
        // return value is dropped.
        numberField(required<Json>(object, "key"), "key", 0,
                    std::numeric_limits<std::uint64_t>::max(),
                    std::numeric_limits<std::uint64_t>::max(), &entry.key);
        // "attributes" may be left out, and so may "flag" and "values" within an attribute; the
        // record then keeps its initial state for them. The name and type of an attribute are
        // required.
        if (const auto attributes = object.find("attributes"); attributes != object.end()) {
            if (!attributes->is_array()) {
                throw InterchangeError("\"attributes\" must be an array");
            }
            for (const Json& attribute : *attributes) {
                if (!attribute.is_object()) {
                    throw InterchangeError("an attribute must be an object");
                }
                refuseUnknownFields(attribute, {"name", "type", "flag", "values"},
                                    " in an attribute");
                AttributeRecord record;
                record.name =
                    withoutNul(required<std::string>(attribute, "name"), "an attribute's \"name\"");
                record.type = static_cast<std::uint16_t>(numberField(
                    required<Json>(attribute, "type"), "type", 0, 0xFFFF, 0xFFFF, nullptr));
                if (const auto flag = attribute.find("flag"); flag != attribute.end()) {
                    record.flag = static_cast<std::uint16_t>(
                        numberField(*flag, "flag", 0, 0xFFFF, 0xFFFF, nullptr));
                }
                if (const auto values = attribute.find("values"); values != attribute.end()) {
                    if (!values->is_array()) {
                        throw InterchangeError("\"values\" must be an array");
                    }
                    for (const Json& value : *values) {
                        record.values.push_back(parseValue(value));
                    }
                }
                entry.attributes.push_back(std::move(record));
            }
        }
        return entry;
    } catch (const nlohmann::json::exception&) {
        // The library's exception is not a std::runtime_error, so left as it is it would get past
        // the catch in importInto and lose the line number.
        throw InterchangeError("a field has the wrong JSON type");
    }
}

std::string formatEntryLine(const EntryRecord& entry) {
    // The ordered JSON type keeps fields in the order they are set, so lines have a fixed field
    // order and two exports can be compared as text.
    Json object;
    object["dn"] = entry.dn;
    object["class"] = entry.className;
    object["tag"] = entry.tag;
    object["key"] = hexNumber(entry.key, 16);
    Json attributes = Json::array();
    for (const AttributeRecord& attribute : entry.attributes) {
        Json record;
        record["name"] = attribute.name;
        record["type"] = attribute.type;
        record["flag"] = attribute.flag;
        Json values = Json::array();
        for (const kto::Bytes& value : attribute.values) {
            values.push_back(formatValue(attribute.type, value));
        }
        record["values"] = std::move(values);
        attributes.push_back(std::move(record));
    }
    object["attributes"] = std::move(attributes);
    // An indent of -1 puts everything on one line, and line breaks within strings are escaped, so
    // an entry cannot spread over two lines. Bytes that are not valid UTF-8 become the replacement
    // character instead of raising an exception.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Works with any writer that has addEntryAt, addAttribute and commit. Returns the number of
// entries, which leaves out blank lines.
template <typename Writer> std::size_t importInto(std::istream& in, Writer& writer) {
    std::string line;
    std::size_t number = 0;
    std::size_t entries = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so that the number in a message matches the line
        // in the input. The carriage return in the test below lets an empty line from a Windows
        // text file count as blank.
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        try {
            const EntryRecord entry = parseEntryLine(line);
            const std::int64_t id =
                writer.addEntryAt(entry.dn, entry.className, entry.tag, entry.key);
            for (const AttributeRecord& attribute : entry.attributes) {
                writer.addAttribute(id, attribute.name, attribute.type, attribute.flag,
                                    attribute.values);
            }
            ++entries;
        } catch (const std::runtime_error& error) {
            // The try block covers the writer's calls too, so an entry that parses but is refused
            // by the writer with a runtime error is also reported with its line.
            throw InterchangeError("line " + std::to_string(number) + ": " + error.what());
        }
    }
    // The loop ends in the same way at the end of the input and on a read error. Without this test
    // a broken read would commit the entries that came before it as if they were the whole input.
    if (in.bad()) {
        throw InterchangeError("cannot read the input");
    }
    // An empty input is far more likely a mistake than a wish for an empty store.
    if (entries == 0) {
        throw InterchangeError(number == 0   ? std::string("no entries (the input is empty)")
                               : number == 1 ? std::string("no entries (line 1 is blank)")
                                             : "no entries (lines 1 to " + std::to_string(number) +
                                                   " are blank)");
    }
    // Reached only when all lines were accepted; the exceptions above leave the writer
    // uncommitted.
    writer.commit();
    return entries;
}
// The template's body is in this source file, so other files can link only against the writers
// named here. A further writer type needs a line of its own.
template std::size_t importInto(std::istream& in, kto::StoreWriter& writer);
template std::size_t importInto(std::istream& in, kto::PgStoreWriter& writer);

std::size_t importStore(std::istream& in, const std::filesystem::path& out, bool overwrite) {
    kto::StoreWriter writer(out, overwrite);
    return importInto(in, writer);
}

namespace {

// The entry as the interchange format holds it; throws when a number is beyond its range, as
// such an entry could not be imported again.
EntryRecord exportedEntry(const kto::tool::StoredEntry& stored, std::u16string& dn) {
    const std::string where = "entry " + std::to_string(stored.id);
    // The tag is still a signed 64-bit number here, so it is checked before the cast, which would
    // turn 4294967296 into 0 without notice.
    if (!stored.integers || stored.tag < 0 || stored.tag > std::int64_t{UINT32_MAX}) {
        throw InterchangeError(where + ": a parent, tag or key out of range (see ktostore check)");
    }
    EntryRecord entry;
    entry.dn = kto::toUtf8(dn);
    entry.className = stored.className;
    entry.tag = static_cast<std::uint32_t>(stored.tag);
    // The key has no sign test, as its 64 bits are carried over unchanged: a stored -1 becomes
    // 0xFFFFFFFFFFFFFFFF.
    entry.key = static_cast<std::uint64_t>(stored.key);
    for (const kto::tool::StoredAttribute& attribute : stored.attributes) {
        if (!attribute.integers || attribute.type < 0 || attribute.type > UINT16_MAX ||
            attribute.flag < 0 || attribute.flag > UINT16_MAX) {
            throw InterchangeError(where + " attribute \"" + attribute.name +
                                   "\": a type or flag out of range (see ktostore check)");
        }
        entry.attributes.push_back({attribute.name, static_cast<std::uint16_t>(attribute.type),
                                    static_cast<std::uint16_t>(attribute.flag), attribute.values});
    }
    return entry;
}

} // namespace

std::size_t exportStore(const std::filesystem::path& store, std::ostream& out) {
    // Full names by entry id. They are kept for all entries until the end, since a later entry may
    // name any of them as its parent; memory therefore grows with the store.
    std::unordered_map<std::int64_t, std::u16string> dns;
    std::size_t count = 0;
    const KTO_STATUS status =
        kto::tool::readStore(store.string(), [&](const kto::tool::StoredEntry& stored) {
            std::u16string dn;
            if (stored.parent != 0) {
                const auto found = dns.find(stored.parent);
                // The parent must have been read before its child. One that comes later in the
                // reading order is reported in the same way as one that does not exist.
                if (found == dns.end()) {
                    throw InterchangeError("entry " + std::to_string(stored.id) +
                                           " has no parent in the store");
                }
                dn = found->second + u'/';
            }
            // Only the entry's own name is escaped, as the parent's part was escaped when it was
            // stored. Below "Contexts", the name "Ctx0000001" gives "Contexts/Ctx0000001".
            dn += kto::escapeDnName(stored.name);
            out << formatEntryLine(exportedEntry(stored, dn)) << '\n';
            // Tested after each line, so a failed output ends the export early instead of reading
            // the rest of the store for nothing.
            if (!out) {
                throw InterchangeError("cannot write the output");
            }
            // The name is moved into the map, so this has to come after the line that writes it.
            dns.emplace(stored.id, std::move(dn));
            ++count;
        });
    // Lines for the entries read so far may already be in the output when this throws, so a caller
    // must not take the output as complete.
    if (status != KTO_OK) {
        throw InterchangeError(kto::tool::storeLabel(store.string()) + ": " +
                               std::string(kto::statusText(status)));
    }
    return count;
}

} // namespace ktostore
