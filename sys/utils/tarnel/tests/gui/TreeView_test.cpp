// The window's tree as a person uses it: keys and the mouse through the toolkit's own input, the
// events a handler may veto, and trees too deep or wide for a control that lays out every node.
#include "TreeView.h"
#include "WxTreeControl.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A frame, the view in it and five nodes: A (a1, a2 (x)) and B.
class SmallTree : public ::testing::Test {
protected:
    void SetUp() override {
        frame =
            new wxFrame(nullptr, wxID_ANY, "tree view test", wxDefaultPosition, wxSize(400, 300));
        view = new tarnel::CTreeCtrl(frame, wxID_ANY);
        tree = std::make_unique<tarnel::WxTreeControl>(*view);
        a = add(u"A");
        a1 = add(u"a1", a);
        a2 = add(u"a2", a);
        x = add(u"x", a2);
        b = add(u"B");
        frame->Show();
        frame->Raise();
        view->SetFocus();
        pump();
    }
    void TearDown() override {
        tree.reset();
        frame->Destroy();
        pump();
    }
    static void pump() {
        for (int i = 0; i < 10; ++i) {
            wxYield();
        }
    }
    tarnel::TreeItem add(std::u16string_view label, tarnel::TreeItem parent = {}) {
        return tree->insertItem(label, parent ? parent : tree->root(), tarnel::InsertAt::Last);
    }
    std::string selected() const {
        const wxTreeItemId item = view->GetSelection();
        return item.IsOk() ? std::string(view->GetItemText(item).utf8_str()) : "(none)";
    }
    static wxTreeItemId id(tarnel::TreeItem item) { return tarnel::CTreeCtrl::toId(item); }
    void key(int code) {
        wxUIActionSimulator input;
        input.Char(code);
        pump();
    }
    void clickAt(const wxPoint& windowPoint, bool twice) {
        wxUIActionSimulator input;
        input.MouseMove(view->ClientToScreen(windowPoint));
        pump();
        if (twice) {
            input.MouseDblClick();
        } else {
            input.MouseClick();
        }
        pump();
    }
    wxPoint labelOf(tarnel::TreeItem item) const {
        wxRect rect;
        EXPECT_TRUE(view->GetBoundingRect(id(item), rect, true));
        return wxPoint(rect.x + 4, rect.y + rect.height / 2);
    }

    wxFrame* frame = nullptr;
    tarnel::CTreeCtrl* view = nullptr;
    std::unique_ptr<tarnel::WxTreeControl> tree;
    tarnel::TreeItem a, a1, a2, x, b;
};

TEST_F(SmallTree, KeysMoveThroughTheRowsShownAndOpenAndCloseNodes) {
    view->SelectItem(id(a));
    struct Step {
        int key;
        const char* selected;
        bool aOpen;
        bool a2Open;
    };
    const Step steps[] = {
        {WXK_DOWN, "B", false, false}, // A is closed: its children are not rows
        {WXK_UP, "A", false, false},
        {WXK_RIGHT, "A", true, false},  // opens
        {WXK_RIGHT, "a1", true, false}, // then goes to the first child
        {WXK_DOWN, "a2", true, false},
        {WXK_NUMPAD_ADD, "a2", true, true},
        {WXK_DOWN, "x", true, true},
        {WXK_LEFT, "a2", true, true},  // a leaf goes to its parent
        {WXK_LEFT, "a2", true, false}, // an open node closes
        {WXK_END, "B", true, false},
        {WXK_HOME, "A", true, false},
        {'-', "A", false, false},
        {'b', "B", false, false},        // typing finds the next label that starts so
        {WXK_RETURN, "B", false, false}, // a leaf has nothing to open
        {WXK_UP, "A", false, false},
        {WXK_RETURN, "A", true, false}, // Enter opens what it activates, no one handling it
    };
    for (const Step& step : steps) {
        key(step.key);
        SCOPED_TRACE(step.key);
        EXPECT_EQ(selected(), step.selected);
        EXPECT_EQ(view->IsExpanded(id(a)), step.aOpen);
        EXPECT_EQ(view->IsExpanded(id(a2)), step.a2Open);
    }
}

// Typing a name: '-' and '+' after a letter are part of it, while the keypad's keys still close
// and open; an attribute is found without its leading space.
TEST_F(SmallTree, TypedMinusAfterALetterIsPartOfTheNameAndTheKeypadStillCloses) {
    add(u"A-1");
    const tarnel::TreeItem colour = add(u" Colour");
    view->Expand(id(a));
    view->SelectItem(id(colour));
    key('a');
    EXPECT_EQ(selected(), "A");
    key('-');
    EXPECT_EQ(selected(), "A-1");
    EXPECT_TRUE(view->IsExpanded(id(a)));
    view->SelectItem(id(a));
    key(WXK_NUMPAD_SUBTRACT);
    EXPECT_FALSE(view->IsExpanded(id(a)));
}

TEST_F(SmallTree, AnAttributeIsFoundByTypingItsNameWithoutTheSpace) {
    add(u" Colour");
    view->SelectItem(id(a));
    key('c');
    key('o');
    EXPECT_EQ(selected(), " Colour");
}

TEST_F(SmallTree, AHandlerCanVetoAnExpansionAndClosingTakesTheSelectionUp) {
    std::vector<std::string> seen;
    const auto note = [&](const char* what, const wxTreeEvent& event) {
        seen.push_back(what + (" " + view->GetItemText(event.GetItem()).ToStdString()));
    };
    bool veto = true;
    view->Bind(wxEVT_TREE_ITEM_EXPANDING, [&](wxTreeEvent& event) {
        note("expanding", event);
        if (veto) {
            event.Veto();
        }
    });
    view->Bind(wxEVT_TREE_SEL_CHANGED, [&](wxTreeEvent& event) { note("selected", event); });
    view->Expand(id(a));
    EXPECT_FALSE(view->IsExpanded(id(a)));
    EXPECT_FALSE(view->IsVisible(id(a1)));
    veto = false;
    view->Expand(id(a));
    EXPECT_TRUE(view->IsExpanded(id(a)));
    EXPECT_TRUE(view->IsVisible(id(a1)));

    view->EnsureVisible(id(x)); // opens a2 on the way
    EXPECT_TRUE(view->IsExpanded(id(a2)));
    view->SelectItem(id(x));
    view->Collapse(id(a));
    EXPECT_EQ(selected(), "A");
    EXPECT_EQ(seen, (std::vector<std::string>{"expanding A", "expanding A", "expanding a2",
                                              "selected x", "selected A"}));

    // Whatever removes the selected node leaves no selection behind.
    view->SelectItem(id(b));
    tree->deleteItem(b);
    EXPECT_FALSE(view->GetSelection().IsOk());
}

TEST_F(SmallTree, TheMouseSelectsOpensAtTheTopByDoubleClickAndAsksForTheMenu) {
    clickAt(labelOf(b), false);
    EXPECT_EQ(selected(), "B");
    clickAt(labelOf(a), true);
    EXPECT_TRUE(view->IsExpanded(id(a)));

    // Below the top, the button before the image opens and closes without selecting.
    wxRect label;
    ASSERT_TRUE(view->GetBoundingRect(id(a2), label, true));
    clickAt(wxPoint(label.x - 9, label.y + label.height / 2), false);
    EXPECT_TRUE(view->IsExpanded(id(a2)));
    EXPECT_EQ(selected(), "A");

    tarnel::TreeItem menuFor;
    view->Bind(wxEVT_TREE_ITEM_MENU,
               [&](wxTreeEvent& event) { menuFor = tarnel::CTreeCtrl::toItem(event.GetItem()); });
    wxUIActionSimulator input;
    input.MouseMove(view->ClientToScreen(labelOf(x)));
    pump();
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    pump();
    EXPECT_EQ(menuFor, x);
    EXPECT_EQ(selected(), "x");
}

// A chain far deeper than any stack of calls one a level, and a level far wider than the window:
// opened to the end and scrolled to, drawn, and gone again.
TEST_F(SmallTree, AChainOfAHundredThousandLevelsAndALevelAsWideOpenToTheirEnds) {
    constexpr int kLevels = 100000;
    tarnel::TreeItem deepest = b;
    for (int level = 0; level < kLevels; ++level) {
        deepest = add(u"d", deepest);
    }
    view->changed();
    view->EnsureVisible(id(deepest));
    view->SelectItem(id(deepest));
    pump();
    EXPECT_TRUE(view->IsVisible(id(deepest)));
    EXPECT_TRUE(view->IsExpanded(id(b)));
    key(WXK_LEFT);
    EXPECT_EQ(view->GetSelection(), id(tree->parent(deepest)));

    std::vector<tarnel::TreeItem> wide;
    for (int i = 0; i < kLevels; ++i) {
        wide.push_back(add(u"w" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)), a1));
    }
    view->EnsureVisible(id(wide.back()));
    pump();
    EXPECT_TRUE(view->IsVisible(id(wide.back())));
    EXPECT_FALSE(view->IsVisible(id(wide.front())));
    EXPECT_EQ(view->GetChildrenCount(id(a1), false), static_cast<std::size_t>(kLevels));

    tree->deleteAllItems();
    pump();
    EXPECT_EQ(view->GetCount(), 0u);
    EXPECT_FALSE(view->GetSelection().IsOk());
}

} // namespace
