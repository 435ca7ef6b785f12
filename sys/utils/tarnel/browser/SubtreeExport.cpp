/*
 * Writes the nodes below a base DN, depth first, as JSON, CSV or indented text. WriteSubtree picks
 * a sink for the format and SubtreeWriter feeds it, keeping a stack of frames, one for each level
 * being written, instead of recursing. Entries above the depth limit are opened: their attributes
 * and the entries below them are sorted together by label. Entries at the limit show just their
 * attributes or a placeholder. A failed read stops the loop, and the sink is told that the output
 * is not whole.
 */
#include "SubtreeExport.h"

#include "DnPath.h"
#include "EntryLookup.h"
#include "JsonOut.h"
#include "KtoText.h"
#include "LabelSort.h"
#include "NodeRecord.h"
#include "NodeText.h"
#include "PaneExport.h"
#include "TextWriter.h"
#include "TreeFill.h"
#include "VisibleText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tarnel {
namespace {

// One node as a writer is told of it; what does not belong to its kind stays empty.
struct NodeOut {
    // Level 1 is directly below the base DN; the base itself is not written as a node.
    std::size_t level = 1;
    NodeKind kind = NodeKind::None;
    // The views and `bytes` are borrowed from the writer, so a sink must use or copy them before
    // open returns.
    std::u16string_view label;
    int image = kNoImage;
    NodeState state = NodeState::Leaf;
    std::u16string_view dn; // of the entry, or of the entry the node belongs to
    std::u16string_view name;
    std::u16string_view className;
    std::uint32_t tag = 0;
    std::uint64_t key = 0;
    std::uint16_t type = 0;
    std::uint16_t flag = 0;
    const void* bytes = nullptr;
    std::uint32_t length = 0;
};

// Where the nodes go, in the tree's order: each node opened, and closed after those below it.
class NodeSink {
public:
    virtual ~NodeSink() = default;
    virtual void open(const NodeOut& node) = 0;
    // Does nothing by default, for formats that show nesting by a level or an indent and need no
    // closing mark.
    virtual void close() {}
    virtual void end(bool whole) = 0;
};

// Each open leaves an object and its "children" array unfinished, and the matching close ends
// both. The calls must therefore pair up and nest exactly as the nodes do.
class JsonSink final : public NodeSink {
public:
    explicit JsonSink(std::ostream& out) : json_(out) { json_.beginArray(); }
    void open(const NodeOut& node) override {
        json_.beginObject();
        json_.member("label", node.label);
        json_.member("image", node.image == kNoImage ? kImagePlaceholder : node.image);
        json_.member("state", static_cast<int>(node.state));
        switch (node.kind) {
        case NodeKind::Value:
            json_.member("kind", "value");
            json_.key("hex").hex(node.bytes, node.length);
            break;
        case NodeKind::Entry:
            json_.member("kind", "entry");
            json_.member("dn", node.dn);
            json_.member("name", node.name);
            json_.member("class", node.className);
            json_.member("tag", node.tag);
            json_.member("key", node.key);
            break;
        case NodeKind::Placeholder:
            json_.member("kind", "placeholder");
            break;
        // Attributes come here, as does any kind without a case of its own.
        default:
            json_.member("kind", "attribute");
            json_.member("name", node.name);
            json_.member("type", node.type);
            json_.member("flag", node.flag);
            break;
        }
        // Started for leaves too, since close ends an array whatever the node's kind.
        json_.key("children").beginArray();
    }
    void close() override {
        json_.endArray();
        json_.endObject();
    }
    void end(bool whole) override {
        // After a failed read the outer array stays open, so a partial export cannot be parsed as
        // a complete document. What was written is still flushed.
        if (whole) {
            json_.endArray();
            json_.endLine();
        }
        json_.flush();
    }

private:
    JsonOut json_;
};

class CsvSink final : public NodeSink {
public:
    explicit CsvSink(std::ostream& out) : out_(out) { WriteTreeCsvHeader(out_); }
    void open(const NodeOut& node) override {
        const bool named = node.kind == NodeKind::Entry || node.kind == NodeKind::Attribute;
        // An attribute's label carries a leading space for the tree, so its bare name is written
        // in the label's place. Values and placeholders have no name and leave that column empty.
        WriteTreeCsvRow(out_, node.level, node.kind, named ? node.name : std::u16string_view(),
                        node.kind == NodeKind::Attribute ? node.name : node.label, node.dn);
    }
    void end(bool) override {}

private:
    std::ostream& out_;
};

class TextSink final : public NodeSink {
public:
    explicit TextSink(std::ostream& out) : out_(out) {}
    void open(const NodeOut& node) override {
        // Two spaces for each level below the first: level 1 gets none, level 3 gets four.
        text_.append(2 * (node.level - 1), ' ');
        if (ShownControlCharacters() == ControlCharacters::Escapes &&
            HasHiddenCharacters(node.label)) {
            kto::appendUtf8(text_, VisibleText(node.label, ControlCharacters::Escapes));
        } else {
            kto::appendUtf8(text_, node.label);
        }
        text_.push_back('\n');
        // Checked after a complete line, so the buffer can pass 65536 bytes by part of a line. The
        // rest goes out in end.
        if (text_.size() >= kSendAt) {
            send();
        }
    }
    void end(bool) override { send(); }

private:
    static constexpr std::size_t kSendAt = 1 << 16;
    void send() {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }
    std::ostream& out_;
    std::string text_;
};

// An attribute of an opened entry, held until its place among the entry's children comes.
struct HeldAttribute {
    std::u16string label;
    int image = kImageAttribute;
    KTOString name;
    std::uint16_t type = 0;
    std::uint16_t flag = 0;
    // Copies of the bytes, because the entry they came from is released before the attribute is
    // written.
    std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> values; // text and bytes
};

struct LevelEntry {
    KTOString name;
    std::u16string label;
    // Held by pointer so that each entry can be freed as soon as it is written, while the frame
    // with its siblings lives on.
    std::unique_ptr<KTO_DIR_Entry> entry;
};

// The children of one node still to write: an opened entry's attributes and the entries below
// it, in the order of their labels, as the tree sorts an opened entry's children.
struct Frame {
    std::size_t level = 1; // of the nodes in it
    std::u16string dn;     // of the entry they are below
    std::vector<HeldAttribute> attributes;
    std::vector<LevelEntry> entries;
    // Values below attributes.size() index `attributes`; the others index `entries` after that
    // size is subtracted. With two attributes, 3 means entries[1].
    std::vector<std::size_t> order; // attributes first, then entries, by label
    std::size_t next = 0;
    std::unique_ptr<KTO_DIR_SearchHelper> search; // kept while below its entries is written
};

class SubtreeWriter {
public:
    // A depth below 1 counts as 1, so the level under the base is written in any case.
    SubtreeWriter(KTO_DIR_ServiceInterface& directory, NodeSink& sink, int depth)
        : directory_(directory), sink_(sink), depth_(depth < 1 ? 1 : std::size_t(depth)) {}

    // Each round handles one child of the topmost frame. Opening an entry pushes a frame, so its
    // children are written before its next sibling; an exhausted frame is popped and the one
    // beneath carries on from its own `next`.
    SubtreeExportResult write(std::u16string_view baseDn) {
        auto top = std::make_unique<Frame>();
        top->dn = baseDn;
        // If the first level cannot be read, no node has been opened and only the sink's end is
        // called.
        if (const KTO_STATUS rc = readLevel(*top); rc < 0) {
            result_.status = rc;
            sink_.end(false);
            return result_;
        }
        frames_.push_back(std::move(top));
        while (!frames_.empty() && result_.status >= 0) {
            // The reference stays good when writeEntry pushes a frame, because the vector holds
            // pointers and growing it does not move the frames themselves.
            Frame& frame = *frames_.back();
            if (frame.next == frame.order.size()) {
                frames_.pop_back();
                // The first frame belongs to the base DN, which was never opened in the sink, so
                // popping it closes nothing.
                if (!frames_.empty()) {
                    sink_.close(); // the opened entry whose children these were
                }
                continue;
            }
            // `next` moves on before the node is written; otherwise the frame would write the same
            // entry again once the frame above it is gone.
            const std::size_t at = frame.order[frame.next++];
            if (at < frame.attributes.size()) {
                writeHeld(frame.attributes[at], frame);
            } else {
                writeEntry(frame.entries[at - frame.attributes.size()], frame);
            }
        }
        sink_.end(result_.status >= 0);
        return result_;
    }

private:
    // The entries directly below the frame's DN, each with its label, in the store's order.
    KTO_STATUS readLevel(Frame& frame) {
        auto search =
            std::make_unique<KTO_DIR_SearchHelper>(directory_, 1, frame.dn.c_str(), 1, u"*", u"*");
        std::uint32_t count = 0;
        if (const KTO_STATUS rc = search->Search(count); rc < 0) {
            return rc;
        }
        frame.entries.reserve(count);
        KTOString fullDn;
        // Each entry is moved into the frame, so the next read needs a newly allocated one to
        // fill.
        LevelEntry next{KTOString(), std::u16string(), std::make_unique<KTO_DIR_Entry>()};
        KTO_STATUS rc = search->GetFirstEntry(next.name, *next.entry);
        for (; rc == KTO_OK; rc = search->GetNextEntry(next.name, *next.entry)) {
            // Set anew from the frame's DN each round, as appending the name extends the string.
            fullDn = frame.dn;
            fullDn.appendDistinguishedName(next.name.view());
            next.entry->SetDN(fullDn);
            char16_t label[kLabelCapacity];
            FormatEntryLabel(*next.entry, next.name.view(), label);
            next.label = label;
            frame.entries.push_back(std::move(next));
            next = LevelEntry{KTOString(), std::u16string(), std::make_unique<KTO_DIR_Entry>()};
        }
        // The loop stops at anything but KTO_OK. A negative status is a failure; any other is
        // taken as the end of the entries.
        if (rc < 0) {
            return rc;
        }
        // True for the first level read only. The writer then holds that search until it is
        // destroyed, not just until the base's frame is popped.
        if (!anchor_) {
            anchor_ = std::move(search); // every later read shares its snapshot
        } else {
            frame.search = std::move(search);
        }
        // Starts as 0, 1, 2 and so on over both lists, and the sort then rearranges these indices
        // rather than the nodes. The frame's attributes must already be in place, or they would
        // get no index and never be written.
        frame.order.resize(frame.attributes.size() + frame.entries.size());
        for (std::size_t i = 0; i < frame.order.size(); ++i) {
            frame.order[i] = i;
        }
        const auto labelOf = [&frame](std::size_t i) {
            return std::u16string_view(i < frame.attributes.size()
                                           ? frame.attributes[i].label
                                           : frame.entries[i - frame.attributes.size()].label);
        };
        SortByLabel(frame.order, labelOf);
        return KTO_OK;
    }

    // The label and image of the attribute `name` the entry just delivered, as the fill makes them.
    static std::pair<std::u16string_view, int>
    attributeLook(KTO_DIR_Entry& entry, const KTOString& name,
                  char16_t (&label)[kAttributeLabelCapacity], std::uint16_t& flag) {
        // Without a descriptor the flag word counts as 0, which also selects the plain attribute
        // image.
        const KTO_DIR_Attribute* descriptor = entry.GetAttribute(name.text());
        flag = descriptor ? descriptor->flagWord : std::uint16_t{0};
        // The text is built in the caller's buffer, which must stay alive as long as the returned
        // view is used.
        const std::u16string_view text = TextWriter(label).text(u" ").visible(name.view()).view();
        return {text, flag != 0 ? kImageFlaggedAttribute : kImageAttribute};
    }

    void writeHeld(const HeldAttribute& attribute, const Frame& frame) {
        NodeOut node;
        node.level = frame.level;
        node.kind = NodeKind::Attribute;
        node.label = attribute.label;
        node.image = attribute.image;
        node.dn = frame.dn;
        node.name = attribute.name.view();
        node.type = attribute.type;
        node.flag = attribute.flag;
        open(node);
        // Values have nothing below them, so each is closed right after it is opened, all before
        // the attribute's own close.
        for (const auto& [text, bytes] : attribute.values) {
            NodeOut value;
            value.level = frame.level + 1;
            value.kind = NodeKind::Value;
            value.label = text;
            value.image = kImageValue;
            value.dn = frame.dn;
            value.bytes = bytes.data();
            value.length = static_cast<std::uint32_t>(bytes.size());
            open(value);
            sink_.close();
        }
        sink_.close();
    }

    void writeEntry(LevelEntry& entry, Frame& frame) {
        std::u16string dn = frame.dn;
        AppendDnName(dn, entry.name.view());
        // With a depth of 2, entries at level 1 are opened and those at level 2 are not.
        const bool opened = frame.level < depth_;
        NodeOut node;
        node.level = frame.level;
        node.kind = NodeKind::Entry;
        node.label = entry.label;
        node.image = kImageEntry;
        node.state = opened ? NodeState::EntryFilled : NodeState::EntryUnfilled;
        node.dn = dn;
        node.name = entry.name.view();
        node.className = entry.entry->className.view();
        node.tag = entry.entry->entryTag;
        node.key = entry.entry->entryKey;
        open(node);
        if (opened) {
            auto below = std::make_unique<Frame>();
            below->level = frame.level + 1;
            // Moved only now that open has returned, because node.dn is a view of this string.
            below->dn = std::move(dn);
            // Must come before readLevel, which sorts these attributes in with the entries it
            // reads.
            holdAttributes(*entry.entry, below->attributes);
            // The held attributes are copies, so the entry can be freed before the levels below
            // are read. This keeps memory down on deep trees.
            entry.entry.reset();
            if (const KTO_STATUS rc = readLevel(*below); rc < 0) {
                // The node stays open in the sink; the negative status ends the loop in write.
                result_.status = rc;
                return;
            }
            frames_.push_back(std::move(below));
            return; // closed once the frame's nodes are written
        }
        writeAttributes(*entry.entry, frame.level + 1, dn);
        entry.entry.reset();
        sink_.close();
    }

    // An entry not opened: its attributes as it delivers them, or the placeholder.
    void writeAttributes(KTO_DIR_Entry& entry, std::size_t level, std::u16string_view dn) {
        KTOString name;
        KTOString other;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        // This call also fetches the first attribute for the loop below, which is why that loop
        // tests at its end.
        if (entry.GetFirstAttribute(name, other, type, count) != KTO_OK) {
            NodeOut placeholder;
            placeholder.level = level;
            placeholder.kind = NodeKind::Placeholder;
            placeholder.label = kPlaceholderLabel;
            placeholder.state = NodeState::Placeholder;
            placeholder.dn = dn;
            open(placeholder);
            sink_.close();
            return;
        }
        do {
            // A buffer for this round only: node.label points into it until the sink has taken the
            // node.
            char16_t label[kAttributeLabelCapacity];
            NodeOut node;
            node.level = level;
            node.kind = NodeKind::Attribute;
            std::tie(node.label, node.image) = attributeLook(entry, name, label, node.flag);
            node.dn = dn;
            node.name = name.view();
            node.type = type;
            open(node);
            const void* value = nullptr;
            std::uint32_t length = 0;
            std::uint32_t extra = 0;
            for (KTO_STATUS rc = entry.GetFirstValue(name.text(), value, length, extra);
                 rc == KTO_OK; rc = entry.GetNextValue(name.text(), value, length, extra)) {
                char16_t text[kLabelCapacity];
                FormatValueText(type, value, length, text);
                NodeOut valueNode;
                valueNode.level = level + 1;
                valueNode.kind = NodeKind::Value;
                valueNode.label = text;
                valueNode.image = kImageValue;
                valueNode.dn = dn;
                valueNode.bytes = value;
                valueNode.length = length;
                open(valueNode);
                sink_.close();
            }
            // Comes after the values, so that they nest inside their attribute.
            sink_.close();
        } while (entry.GetNextAttribute(name, other, type, count) == KTO_OK);
    }

    // An opened entry's attributes, held to be sorted with the entries below it. Its placeholder
    // goes when it is opened.
    static void holdAttributes(KTO_DIR_Entry& entry, std::vector<HeldAttribute>& held) {
        KTOString name;
        KTOString other;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        // Attributes are collected in the entry's own order; readLevel later places them by label.
        for (KTO_STATUS rc = entry.GetFirstAttribute(name, other, type, count); rc == KTO_OK;
             rc = entry.GetNextAttribute(name, other, type, count)) {
            HeldAttribute attribute;
            char16_t label[kAttributeLabelCapacity];
            const auto [text, image] = attributeLook(entry, name, label, attribute.flag);
            attribute.label = text;
            attribute.image = image;
            attribute.name = name;
            attribute.type = type;
            const void* value = nullptr;
            std::uint32_t length = 0;
            std::uint32_t extra = 0;
            for (KTO_STATUS valueRc = entry.GetFirstValue(name.text(), value, length, extra);
                 valueRc == KTO_OK;
                 valueRc = entry.GetNextValue(name.text(), value, length, extra)) {
                char16_t valueText[kLabelCapacity];
                FormatValueText(type, value, length, valueText);
                const auto* bytes = static_cast<const std::uint8_t*>(value);
                // Copies the text and the bytes, as both the buffer and `value` are reused for the
                // next value. A length of 0 gives an empty vector, and the value still gets its
                // node.
                attribute.values.emplace_back(valueText,
                                              std::vector<std::uint8_t>(bytes, bytes + length));
            }
            held.push_back(std::move(attribute));
        }
    }

    // The writer's nodes all pass through here, so `written` counts values and placeholders as
    // well as entries and attributes.
    void open(const NodeOut& node) {
        ++result_.written;
        sink_.open(node);
    }

    KTO_DIR_ServiceInterface& directory_;
    NodeSink& sink_;
    std::size_t depth_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::unique_ptr<KTO_DIR_SearchHelper> anchor_;
    SubtreeExportResult result_;
};

} // namespace

SubtreeExportResult WriteSubtree(std::ostream& out, KTO_DIR_ServiceInterface& directory,
                                 std::u16string_view baseDn, int depth, ExportFormat format) {
    std::unique_ptr<NodeSink> sink;
    // The sink is made before the first read, so the start of the JSON array or the CSV header is
    // produced even if the base level then fails.
    switch (format) {
    case ExportFormat::Json:
        sink = std::make_unique<JsonSink>(out);
        break;
    case ExportFormat::Csv:
        sink = std::make_unique<CsvSink>(out);
        break;
    default:
        sink = std::make_unique<TextSink>(out);
        break;
    }
    // The writer keeps only a reference to the sink, which this function owns until the result is
    // returned.
    return SubtreeWriter(directory, *sink, depth).write(baseDn);
}

} // namespace tarnel
