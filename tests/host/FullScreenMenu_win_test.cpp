// Finding the projector's Full Screen command in its menu bar, for each language the projector comes in.
#include "host/Embedding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Item {
    const char* Text; // nullptr: a separator
    UINT Id;
};

struct TopItem {
    const char* Text;
    std::vector<Item> Items;
    bool Bitmap = false; // the top-level item is not a string
};

// A menu bar built in this process; destroyed with its submenus.
class MenuBar {
public:
    // Each TopItem becomes a popup appended to the bar, and items with null Text become
    // separators; with Bitmap set, the top-level entry is a system bitmap and has no text at all.
    explicit MenuBar(const std::vector<TopItem>& items) : bar_(CreateMenu()) {
        for (const TopItem& top : items) {
            HMENU popup = CreatePopupMenu();
            for (const Item& item : top.Items)
                AppendMenuA(popup, item.Text ? MF_STRING : MF_SEPARATOR, item.Id, item.Text);
            if (top.Bitmap)
                AppendMenuA(bar_, MF_BITMAP | MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                            reinterpret_cast<const char*>(HBMMENU_SYSTEM));
            else
                AppendMenuA(bar_, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), top.Text);
        }
    }
    ~MenuBar() { DestroyMenu(bar_); }
    HMENU Handle() const { return bar_; }

private:
    HMENU bar_;
};

struct MenuCase {
    const char* Name;
    std::vector<TopItem> Bar;
    // The command id the search must return, or 0 when it finds no Full Screen item.
    uint32_t Expected;
};

// Taken together, the rows say the top-level text must be exactly "&View" or "&Ansicht", case and
// ampersand included. The first such menu ends the search whether or not it holds the item. Inside
// it, "Full &Screen" or "&Vollbild" matches, whatever follows a tab, and either name is accepted
// under either menu.
TEST(FullScreenMenu, FindsTheCommandByLanguageAndFallsBackToNothing) {
    const MenuCase cases[] = {
        {"English with a shortcut",
         {{"&File", {{"E&xit", 1}}}, {"&View", {{"&100%", 2}, {nullptr, 0}, {"Full &Screen\tCtrl+F", 20111}}}},
         20111},
        {"German", {{"&Datei", {{"&Beenden", 1}}}, {"&Ansicht", {{"&Vollbild\tStrg+F", 30222}}}}, 30222},
        {"German item under the English menu", {{"&View", {{"&Vollbild", 444}}}}, 444},
        {"Portuguese never matches", {{"&Exibir", {{"&Tela Inteira\tCtrl+F", 555}, {"Full &Screen", 556}}}}, 0},
        {"View without the item stops the search", {{"&View", {{"&Zoom", 7}}}, {"&View", {{"Full &Screen", 8}}}}, 0},
        {"case matters", {{"&view", {{"Full &Screen", 9}}}, {"&View", {{"full &screen", 10}}}}, 0},
        {"the whole top-level text must match", {{"&View ", {{"Full &Screen", 11}}}}, 0},
        {"a non-string top-level item is skipped",
         {{"&View", {{"Full &Screen", 12}}, true}, {"&View", {{"Full &Screen", 13}}}},
         13},
        {"no View menu", {{"&File", {{"Full &Screen", 14}}}}, 0},
        {"empty bar", {}, 0},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh bar for each case, destroyed at the end of the iteration, so no case sees
        // another's handles.
        MenuBar bar(c.Bar);
        EXPECT_EQ(FindFullScreenCommand(bar.Handle()), c.Expected);
    }
    // A null menu handle gives 0 rather than failing.
    EXPECT_EQ(FindFullScreenCommand(nullptr), 0u);
}

} // namespace
