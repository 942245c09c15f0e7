// The stand-in projector's menu bar, kept apart from the window so tests can inspect it in their own process.
#include "StandinMenu.h"

namespace {

struct MenuTexts {
    const char* File;
    const char* Exit;
    const char* View;
    const char* FullScreen;
};

// The item text carries its shortcut behind a tab, as a projector's menu does.
MenuTexts TextsFor(MenuLanguage language) {
    switch (language) {
    case MenuLanguage::German:
        return {"&Datei", "&Beenden", "&Ansicht", "&Vollbild\tStrg+F"};
    case MenuLanguage::Portuguese:
        return {"&Arquivo", "&Sair", "&Exibir", "&Tela Inteira\tCtrl+F"};
    default:
        return {"&File", "E&xit", "&View", "Full &Screen\tCtrl+F"};
    }
}

} // namespace

HMENU BuildStandinMenu(MenuLanguage language, WORD fullScreenId) {
    if (language == MenuLanguage::None)
        return nullptr;
    const MenuTexts texts = TextsFor(language);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, kStandinExitCmd, texts.Exit);
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), texts.File);
    // Another item and a separator come first, so a search of the View menu has to look past them.
    HMENU view = CreatePopupMenu();
    AppendMenuA(view, MF_STRING, kStandinActualSizeCmd, "&100%");
    AppendMenuA(view, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(view, MF_STRING, fullScreenId, texts.FullScreen);
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), texts.View);
    return bar;
}
