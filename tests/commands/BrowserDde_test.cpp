// Which window texts are requests for the viewer's browser, by the browser's DDE names and the request's shape.
#include "commands/BrowserDde.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DdeCase {
    std::string Text;
    bool Swallowed;
};

TEST(BrowserDde, RequestsForTheBrowserAreRecognised) {
    const DdeCase cases[] = {
        {"dde:Browser:Open:\"http://example.com/\",,-1,0,,,", true},
        {"DDE:Browser:Open:x", true},
        {"DdE:Browser:Open:x", true},
        // The names are compared with case.
        {"dde:browser:Open:\"http://example.com/\",,-1,0,,,", false},
        {"dde:Browser:open:x", false},
        // A quoted address needs something behind its closing quote; blanks at the ends do not count.
        {"dde:Browser:Open:\"http://example.com/\"", false},
        {"dde:Browser:Open:\"http://example.com/\"  \r\n", false},
        {"dde:Browser:Open:\"http://example.com/", false},
        {"dde:Browser:Open:\"", false},
        {"dde:Browser:Open:\"\"", false},
        {"dde:Browser:Open:\"\"x", true},
        {"dde:Browser:Open: \t\"a\",b", true},
        {"dde:Browser:Open:\"a\" ,", true},
        // Characters above 127 are not blanks.
        {"dde:Browser:Open:\"a\"\xE9", true},
        {"dde:Browser:Open:\"a\"\xA0", true},
        // An empty request, or one without a leading quote, is swallowed.
        {"dde:Browser:Open:", true},
        {"dde:Browser:Open:   \x01", true},
        {"dde:Browser:Open:x\"", true},
        {"dde:Browser:Open:page.html", true},
        // The frame must be exact.
        {"dde:Browser:Open", false},
        {"dde:Browser:", false},
        {"dde:Browser", false},
        {"dde:BrowserX:Open:x", false},
        {"dde:Browse:Open:x", false},
        {"dde:Browser::Open:x", false},
        {"dde: Browser:Open:x", false},
        {"dde:Browser:Open x", false},
        {"xdde:Browser:Open:x", false},
        {"dde", false},
        {"", false},
        {"DDE\x1A"
         "Browser:Open:x",
         false},
    };
    for (const DdeCase& c : cases) {
        SCOPED_TRACE("text \"" + c.Text + "\"");
        EXPECT_EQ(IsBrowserDdeText(c.Text, "Browser", "Open"), c.Swallowed);
    }
}

TEST(BrowserDde, WithoutNamesOnlyTheEmptyFrameMatches) {
    const DdeCase cases[] = {
        {"dde:::x", true},
        {"dde:::", true},
        {"DDE:::\"a\",1", true},
        {"dde::x", false},
        {"dde:Browser:Open:x", false},
        {"dde:::\"a\"", false},
    };
    for (const DdeCase& c : cases) {
        SCOPED_TRACE("text \"" + c.Text + "\"");
        EXPECT_EQ(IsBrowserDdeText(c.Text, "", ""), c.Swallowed);
    }
}

} // namespace
