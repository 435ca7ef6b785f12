#include "TreeJson.h"

#include "DnPath.h"
#include "JsonOut.h"
#include "LabelSort.h"
#include "NodeRecord.h"
#include "TextWriter.h"
#include "TreeFill.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnel {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Pairs nodes with what they stand for by a key (an entry's name, an attribute's label): the
// first of that key not yet taken, in the store's order, as each node comes. Nodes that come in
// the store's order (the attributes of an entry not opened) are paired one by one as they go,
// each read from the store only as its node comes; nodes that come in label order (a level of
// entries, the children of an opened entry) along the keys sorted once; any other order through
// the keys hashed once. `source.has(i)` says whether there is an i-th in the store's order,
// reading it if need be; `source.key(i, room)` gives its key, written into `room` if it has to be
// made, and lasting as long as the source when `Source::kKeysLast`.
template <typename Source> class KeyMatch {
public:
    explicit KeyMatch(Source source) : source_(std::move(source)) {}

    std::size_t take(std::u16string_view key) {
        if (source_.has(next_) && source_.key(next_, room_) == key) {
            return mark(next_);
        }
        if (!sorted_) {
            sortRest();
        }
        while (nextInOrder_ < inOrder_.size() && taken(inOrder_[nextInOrder_])) {
            ++nextInOrder_;
        }
        if (nextInOrder_ < inOrder_.size() && source_.key(inOrder_[nextInOrder_], room_) == key) {
            return mark(inOrder_[nextInOrder_]); // the first of its key not taken
        }
        if (!hashed_) {
            hashed_ = true;
            for (const std::size_t i : inOrder_) {
                if (!taken(i)) {
                    byKey_[std::u16string(source_.key(i, room_))].indices.push_back(i);
                }
            }
            for (auto& [text, same] : byKey_) {
                std::sort(same.indices.begin(), same.indices.end());
            }
        }
        room_.assign(key);
        const auto found = byKey_.find(room_);
        if (found == byKey_.end()) {
            return kNone;
        }
        Same& same = found->second;
        while (same.front < same.indices.size() && taken(same.indices[same.front])) {
            ++same.front;
        }
        return same.front < same.indices.size() ? mark(same.indices[same.front++]) : kNone;
    }

    Source& source() { return source_; }

private:
    struct Same {
        std::vector<std::size_t> indices; // in the store's order
        std::size_t front = 0;            // those before it are taken
    };

    // Those not taken yet, in label order (in the store's order where keys are alike).
    void sortRest() {
        sorted_ = true;
        for (std::size_t i = next_; source_.has(i); ++i) {
            if (!taken(i)) {
                inOrder_.push_back(i);
            }
        }
        if constexpr (Source::kKeysLast) {
            SortByLabel(inOrder_, [&](std::size_t i) { return source_.key(i, room_); });
        } else {
            std::vector<std::u16string> keys; // made once, for the sort to compare
            keys.reserve(inOrder_.size());
            for (const std::size_t i : inOrder_) {
                keys.emplace_back(source_.key(i, room_));
            }
            std::vector<std::size_t> positions(inOrder_.size());
            for (std::size_t k = 0; k < positions.size(); ++k) {
                positions[k] = k;
            }
            SortByLabel(positions, [&](std::size_t k) { return std::u16string_view(keys[k]); });
            for (std::size_t& k : positions) {
                k = inOrder_[k];
            }
            inOrder_ = std::move(positions);
        }
    }

    bool taken(std::size_t i) const { return i < taken_.size() && taken_[i]; }

    std::size_t mark(std::size_t i) {
        if (i >= taken_.size()) {
            taken_.resize(std::max(i + 1, 2 * taken_.size()));
        }
        taken_[i] = true;
        while (taken(next_)) {
            ++next_;
        }
        return i;
    }

    Source source_;
    std::vector<bool> taken_;
    std::size_t next_ = 0; // every one before it, in the store's order, is taken
    bool sorted_ = false;
    std::vector<std::size_t> inOrder_; // those not taken when it was made, by key
    std::size_t nextInOrder_ = 0;
    bool hashed_ = false;
    std::u16string room_;
    std::unordered_map<std::u16string, Same> byKey_;
};

// One entry of a level read back, and the entry itself for its attributes.
struct LevelEntry {
    KTOString name;
    std::u16string escaped; // the name as the entry's DN ends with it
    std::unique_ptr<KTO_DIR_Entry> entry;
};

// The entries of a level, read whole, each known by its name as DNs write it: an entry node's
// record holds its DN, which names the entry it was filled from.
struct EntryLevel {
    static constexpr bool kKeysLast = true;
    std::vector<LevelEntry> entries; // in the store's order

    bool has(std::size_t i) const { return i < entries.size(); }
    std::u16string_view key(std::size_t i, std::u16string&) const { return entries[i].escaped; }
};

// An entry's attributes, each known by its node's label, read one by one as their nodes ask for
// them: the one a node takes in the store's order is the one the entry delivered last, which the
// entry answers for without a lookup.
class EntryAttributes {
public:
    static constexpr bool kKeysLast = false;
    explicit EntryAttributes(KTO_DIR_Entry& entry) : entry_(&entry) {}

    bool has(std::size_t i) {
        while (names_.size() <= i && status_ == KTO_OK) {
            KTOString name;
            KTOString other;
            std::uint16_t type = 0;
            std::uint32_t count = 0;
            status_ = names_.empty() ? entry_->GetFirstAttribute(name, other, type, count)
                                     : entry_->GetNextAttribute(name, other, type, count);
            if (status_ == KTO_OK) {
                names_.push_back(std::move(name));
                types_.push_back(type);
            }
        }
        return i < names_.size();
    }
    std::u16string_view key(std::size_t i, std::u16string& room) const {
        char16_t label[kAttributeLabelCapacity];
        room.assign(TextWriter(label).text(u" ").visible(names_[i].view()).view());
        return room;
    }
    const KTOString& name(std::size_t i) const { return names_[i]; }
    std::uint16_t type(std::size_t i) const { return types_[i]; }
    KTO_STATUS failure() const { return status_ < 0 ? status_ : KTO_OK; }

private:
    KTO_DIR_Entry* entry_;
    std::vector<KTOString> names_; // in the store's order, as far as read
    std::vector<std::uint16_t> types_;
    KTO_STATUS status_ = KTO_OK;
};

using EntryMatch = KeyMatch<EntryLevel>;
using AttributeMatch = KeyMatch<EntryAttributes>;

bool isEntry(const NodeRecord* record) {
    return record &&
           (record->state == NodeState::EntryUnfilled || record->state == NodeState::EntryFilled);
}

class TreeJsonWriter {
public:
    TreeJsonWriter(std::ostream& out, const TreeControl& tree, KTO_DIR_ServiceInterface& directory)
        : json_(out), tree_(tree), directory_(directory) {}

    TreeJsonResult write(std::u16string_view baseDn) {
        Frame top;
        top.next = tree_.firstChild(tree_.root());
        top.dn = baseDn;
        readLevel(top);
        json_.beginArray();
        frames_.push_back(std::move(top));
        while (!frames_.empty() && result_.status >= 0) {
            Frame& frame = frames_.back();
            if (!frame.next) {
                close();
                continue;
            }
            const TreeItem item = frame.next;
            frame.next = tree_.nextSibling(item);
            writeNode(item);
        }
        if (result_.status >= 0) {
            json_.endLine();
        }
        json_.flush();
        return result_;
    }

private:
    // One open "children" array: the nodes still to write, and what they may stand for.
    struct Frame {
        TreeItem next{};
        std::u16string dn; // of the entry these nodes are below (the base at the top)
        std::unique_ptr<EntryMatch> entries; // of the level below dn, when it was filled
        LevelEntry* owner = nullptr;         // the entry whose attributes these nodes may be
        std::unique_ptr<AttributeMatch> attributes;
        // The values of the attribute these nodes may be, read one by one as they come.
        bool values = false;
        KTOString valueName;
        KTO_STATUS valueRc = KTO_NO_MORE;
        const void* value = nullptr;
        std::uint32_t length = 0;
    };

    void fail(KTO_STATUS status) {
        if (result_.status >= 0) {
            result_.status = status;
        }
    }

    // The entries one level below the frame's DN.
    void readLevel(Frame& frame) {
        EntryLevel level;
        auto search =
            std::make_unique<KTO_DIR_SearchHelper>(directory_, 1, frame.dn.c_str(), 1, u"*", u"*");
        std::uint32_t count = 0;
        if (const KTO_STATUS rc = search->Search(count); rc < 0) {
            fail(rc);
            return;
        }
        level.entries.reserve(count);
        LevelEntry next{KTOString(), std::u16string(), std::make_unique<KTO_DIR_Entry>()};
        KTO_STATUS rc = search->GetFirstEntry(next.name, *next.entry);
        for (; rc == KTO_OK; rc = search->GetNextEntry(next.name, *next.entry)) {
            AppendDnName(next.escaped, next.name.view());
            level.entries.push_back(std::move(next));
            next = LevelEntry{KTOString(), std::u16string(), std::make_unique<KTO_DIR_Entry>()};
        }
        if (rc < 0) {
            fail(rc);
            return;
        }
        if (!anchor_) {
            anchor_ = std::move(search); // every later read shares its snapshot
        }
        frame.entries = std::make_unique<EntryMatch>(std::move(level));
    }

    // The entry an entry node was filled from, by the name its DN ends with.
    LevelEntry* entryOf(Frame& frame, const NodeRecord& record) {
        if (!frame.entries) {
            return nullptr;
        }
        std::u16string_view dn = record.dn();
        if (!frame.dn.empty()) {
            if (dn.size() <= frame.dn.size() || dn.compare(0, frame.dn.size(), frame.dn) != 0 ||
                dn[frame.dn.size()] != u'/') {
                return nullptr;
            }
            dn.remove_prefix(frame.dn.size() + 1);
        }
        const std::size_t found = frame.entries->take(dn);
        return found == kNone ? nullptr : &frame.entries->source().entries[found];
    }

    // The owner's attributes, read as nodes ask for them.
    AttributeMatch* attributesOf(Frame& frame) {
        if (!frame.owner) {
            return nullptr;
        }
        if (!frame.attributes) {
            frame.attributes =
                std::make_unique<AttributeMatch>(EntryAttributes(*frame.owner->entry));
        }
        return frame.attributes.get();
    }

    // Writes the node's own fields and opens its "children", whose nodes come next.
    void writeNode(TreeItem item) {
        Frame& frame = frames_.back();
        ++result_.written;
        const NodeRecord* record = tree_.itemData(item);
        const int image = tree_.image(item);
        const std::u16string label = tree_.label(item);
        json_.beginObject();
        json_.member("label", label);
        json_.member("image", image == kNoImage ? kImagePlaceholder : image);
        if (record) {
            json_.member("state", static_cast<int>(record->state));
        } else {
            json_.memberNull("state");
        }
        Frame below;
        LevelEntry* entry = nullptr;
        std::size_t attribute = kNone;
        AttributeMatch* attributes = nullptr;
        if (frame.values) {
            json_.member("kind", "value");
            if (frame.valueRc == KTO_OK) {
                json_.key("hex").hex(frame.value, frame.length);
                std::uint32_t extra = 0;
                frame.valueRc = frame.owner->entry->GetNextValue(frame.valueName.text(),
                                                                 frame.value, frame.length, extra);
            }
        } else if (isEntry(record) && (entry = entryOf(frame, *record)) != nullptr) {
            below.dn = frame.dn;
            AppendDnName(below.dn, entry->name.view());
            json_.member("kind", "entry");
            json_.member("dn", std::u16string_view(below.dn));
            json_.member("name", entry->name.view());
            json_.member("class", entry->entry->className.view());
            json_.member("tag", entry->entry->entryTag);
            json_.member("key", entry->entry->entryKey);
            below.next = tree_.firstChild(item);
            if (record->state == NodeState::EntryFilled) {
                readLevel(below);
            }
            below.owner = entry;
        } else if (record && record->state == NodeState::Placeholder) {
            json_.member("kind", "placeholder");
        } else if ((attributes = attributesOf(frame)) != nullptr &&
                   (attribute = attributes->take(label)) != kNone) {
            const EntryAttributes& read = attributes->source();
            const KTOString& name = read.name(attribute);
            KTO_DIR_Entry& owner = *frame.owner->entry;
            const KTO_DIR_Attribute* descriptor = owner.GetAttribute(name.text());
            json_.member("kind", "attribute");
            json_.member("name", name.view());
            json_.member("type", read.type(attribute));
            json_.member("flag", descriptor ? descriptor->flagWord : std::uint16_t{0});
            below.next = tree_.firstChild(item);
            below.values = true;
            below.owner = frame.owner;
            below.valueName = name;
            std::uint32_t extra = 0;
            below.valueRc = owner.GetFirstValue(name.text(), below.value, below.length, extra);
            if (below.valueRc < 0) {
                fail(below.valueRc);
            }
        } else {
            below.next = tree_.firstChild(item);
        }
        if (attributes) {
            fail(attributes->source().failure());
        }
        json_.key("children").beginArray();
        frames_.push_back(std::move(below));
    }

    // Closes the array on top, and the node whose children it held.
    void close() {
        json_.endArray();
        frames_.pop_back();
        if (!frames_.empty()) {
            json_.endObject();
        }
    }

    JsonOut json_;
    const TreeControl& tree_;
    KTO_DIR_ServiceInterface& directory_;
    std::vector<Frame> frames_;
    std::unique_ptr<KTO_DIR_SearchHelper> anchor_;
    TreeJsonResult result_;
};

} // namespace

TreeJsonResult StreamTreeJson(std::ostream& out, const TreeControl& tree,
                              KTO_DIR_ServiceInterface& directory, std::u16string_view baseDn) {
    return TreeJsonWriter(out, tree, directory).write(baseDn);
}

} // namespace tarnel
