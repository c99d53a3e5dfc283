/*
 * Drives a whole account page on the desktop against the loopback server and checks its layout,
 * its section switching, logging out and the deletion of its parts. SetUp registers the server's
 * answers before a page exists, because openPage waits for exactly three news items. A test that
 * logs in stores an e-mail first, so that the form opens in log-in mode and just the password has
 * to be typed. Clicks go through the window's peer, and the message loop runs afterwards so that
 * the page has reacted before it is checked.
 */
#include "AccountTestSupport.h"

#include "frame/MainMenu.h"
#include "store_ui/AccountUI.h"
#include "store_ui/NewsList.h"
#include "store_ui/SearchLayout.h"
#include "store_ui/StoreInstall.h"
#include "store_ui/UserProfileLayout.h"
#include "support/PeerMouse.h"

namespace
{
/** The account page on the desktop, clicked through its peer, with its library loaded. */
class AccountUITest : public accounttest::AccountFixture
{
protected:
    // The order matters: the base fixture points the web clients at the server and makes 404 the
    // default reply, and the replies registered here then override that for their own paths.
    void SetUp() override
    {
        AccountFixture::SetUp();
        auto* library = shared->getLibrary();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no page is opened while
        // the library is still loading.
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isLoaded(); }));
        server.reply ("/customer/login/", gltest::Reply (200, R"({"id": 7, "email": "dj@example.com"})"));
        server.reply ("/registration/get_user_info/",
                      gltest::Reply (200, R"({"userId": 7, "name": "DJ Seven", "email": "dj@example.com"})"));
        // The count of 3 has to match the number openPage waits for. newsAnswer also registers the
        // three picture replies as a side effect.
        server.reply ("/marketing/get_news/", gltest::Reply (200, newsAnswer (3).toStdString()));
    }

    /** A new page on the desktop, its news shown. */
    AccountUI* openPage()
    {
        // The caller takes ownership; the tests wrap the result in a unique_ptr.
        auto* page = new AccountUI (nullptr);
        page->addToDesktop (0);
        page->setTopLeftPosition (40, 40);
        page->setVisible (true);
        // This has to be an EXPECT, since an ASSERT can't be used in a function that returns a
        // value. If the news fails to arrive, the page is still returned and the test carries on
        // with a recorded failure.
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return news (*page).items.size() == 3; }));
        return page;
    }

    static NewsList& news (AccountUI& page)
    {
        return *dynamic_cast<NewsList*> (page.pages[AccountUI::newsPage]);
    }
    static UserProfileLayout& profile (AccountUI& page)
    {
        return *dynamic_cast<UserProfileLayout*> (page.pages[AccountUI::profilePage]);
    }

    /** Clicks the page at p (page coordinates) and lets the change messages arrive. */
    static void click (AccountUI& page, juce::Point<int> p)
    {
        gltest::PeerMouse mouse (page);
        mouse.press (p);
        mouse.release (p);
        gltest::runMessageLoop (50);
    }

    /** Logs in through the form. */
    static void logInThroughTheForm (AccountUI& page)
    {
        // The user field is left alone because it already shows the stored e-mail. Without one the
        // form would be in sign-up mode and this click would register instead.
        page.loginForm.passwordField.setText ("S3cret-Pass", juce::sendNotificationSync);
        page.loginForm.buttonClicked (&page.loginForm.submitButton);
        // The outcome of the wait is not reported here, so a test that depends on the log-in has
        // to check for the selector itself.
        gltest::runMessageLoopUntil ([&] { return page.sectionSelector.isVisible(); });
    }
};
} // namespace

TEST_F (AccountUITest, ShowsOnlyTheFormWhileNobodyIsLoggedIn)
{
    struct Case
    {
        juce::String storedEmail;
        juce::String submit;
        const char* snapshot;
    };
    const Case cases[] = {{"", "Register", "account_page_sign_up"},
                          {"dj@example.com", "Login", "account_page_log_in"}};
    for (const auto& c : cases)
    {
        // The mode is chosen from the stored e-mail when the page is built, so the account is
        // emptied and filled before openPage.
        shared->emptyAccount();
        if (c.storedEmail.isNotEmpty())
            shared->userData.setProperty ("email", c.storedEmail, nullptr);
        std::unique_ptr<AccountUI> page (openPage());
        EXPECT_EQ (page->getBounds().getWidth(), 640) << c.snapshot;
        EXPECT_EQ (page->getBounds().getHeight(), 422) << c.snapshot;
        EXPECT_TRUE (page->loginForm.isVisible()) << c.snapshot;
        // The form reaches down to 140 + 322 = 462, past the page's height of 422. Its submit
        // button, at y 150 in the form, ends at 140 + 170 = 310 and stays on the page.
        EXPECT_EQ (page->loginForm.getBounds(), juce::Rectangle<int> (20, 140, 200, 322)) << c.snapshot;
        EXPECT_FALSE (page->sectionSelector.isVisible()) << c.snapshot;
        EXPECT_FALSE (page->viewport.isVisible()) << c.snapshot;
        EXPECT_EQ (page->closeButton.getBounds(), juce::Rectangle<int> (615, 5, 20, 20)) << c.snapshot;
        EXPECT_EQ (page->closeButton.getButtonText(), "X") << c.snapshot;
        EXPECT_EQ (page->loginForm.submitButton.getButtonText(), c.submit) << c.snapshot;
        EXPECT_EQ (page->loginForm.userField.getText(), c.storedEmail.isEmpty() ? "username" : c.storedEmail)
            << c.snapshot;
        EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*page, c.snapshot)));
    }
}

TEST_F (AccountUITest, ALogInShowsTheTabsOnNewsAndTheTabsSwitchPages)
{
    // An e-mail without an id means a known user who is not logged in.
    shared->userData.setProperty ("email", "dj@example.com", nullptr);
    std::unique_ptr<AccountUI> page (openPage());
    logInThroughTheForm (*page);
    ASSERT_TRUE (page->sectionSelector.isVisible());
    EXPECT_FALSE (page->loginForm.isVisible());
    EXPECT_EQ (page->sectionSelector.selectedIndex, 0);
    // The right edge is 250 + 380 = 630 and the bottom 40 + 372 = 412, which leaves 10 pixels on
    // both sides of a 640 by 422 page.
    EXPECT_EQ (page->viewport.getBounds(), juce::Rectangle<int> (250, 40, 380, 372));
    ASSERT_EQ (page->viewport.getViewedComponent(), &news (*page));
    auto& list = news (*page);
    // Items are 150 high with a gap of 2, so the tops are 152 apart: 2, 154, 306. The last item
    // ends at 456, inside the list's height of 460.
    const int tops[] = {2, 154, 306};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (list.items[i]->getBounds(), juce::Rectangle<int> (2, tops[i], 366, 150)) << "item " << i;
    EXPECT_EQ (list.getHeight(), 460);
    // The pictures are fetched separately from the news text, so they can arrive after the items
    // exist. The snapshot waits for them.
    gltest::runMessageLoopUntil (
        [&]
        {
            for (auto* item : list.items)
                if (!item->picture.picture.isValid())
                    return false;
            return true;
        });
    gltest::runMessageLoop (100);
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*page, "account_page_news")));

    // The steps depend on their order. A click at y 401 gives (401 - 50) / 117 = 3, which is past
    // the last band, and the page expected there is the one the step before it opened.
    struct Step
    {
        int y, index, page;
        const char* name;
    };
    // The selector is 352 high at y 50: bands of 117, the last pixel row below them.
    const Step steps[] = {
        {50 + 117 + 58, 1, AccountUI::profilePage, "MY ACCOUNT"},
        {50 + 351, 3, AccountUI::profilePage, "the bottom row keeps the page"},
        {50 + 2 * 117 + 58, 2, AccountUI::searchPage, "LATEST PRESETS"},
        {50 + 20, 0, AccountUI::newsPage, "NEWS"},
    };
    for (const auto& s : steps)
    {
        click (*page, {100, s.y});
        EXPECT_EQ (page->sectionSelector.selectedIndex, s.index) << s.name;
        EXPECT_EQ (page->viewport.getViewedComponent(), page->pages[s.page]) << s.name;
        EXPECT_EQ (page->getWidth(), 640) << s.name;
    }

    click (*page, {100, 50 + 117 + 58});
    auto& account = profile (*page);
    // The profile page is 382 high in a viewport of 372, so 10 pixels don't fit and the vertical
    // scroll bar has to show.
    EXPECT_EQ (account.getBounds(), juce::Rectangle<int> (0, 0, 380, 382));
    EXPECT_EQ (page->viewport.getBounds(), juce::Rectangle<int> (250, 40, 380, 372));
    EXPECT_TRUE (page->viewport.isVerticalScrollBarShown());
    EXPECT_EQ (account.logoutButton.getBounds(), juce::Rectangle<int> (253, 95, 116, 20));
    shared->storeUserData.setProperty ("balance", 40.0, nullptr);
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*page, "account_page_my_account")));

    // The new position is taken while the new size is refused.
    page->setBounds (10, 10, 300, 200);
    EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (10, 10, 640, 422)) << "the page keeps its size";
}

TEST_F (AccountUITest, LogoutBringsTheFormBack)
{
    shared->userData.setProperty ("email", "dj@example.com", nullptr);
    std::unique_ptr<AccountUI> page (openPage());
    logInThroughTheForm (*page);
    // Selects section 1, which the last check expects to find still selected after the logout.
    click (*page, {100, 50 + 117 + 58});
    auto& account = profile (*page);
    ASSERT_EQ (account.logoutButton.getButtonText(), "Logout");

    // The button lies inside the viewport, so its own bounds are not in page coordinates. Going
    // through screen coordinates gives the point that click expects, whatever the scroll position.
    const auto button = account.logoutButton.getScreenBounds().getCentre() - page->getScreenPosition();
    click (*page, button);
    EXPECT_EQ (shared->get_BW_Id(), -1);
    EXPECT_TRUE (page->loginForm.isVisible());
    EXPECT_FALSE (page->sectionSelector.isVisible());
    EXPECT_FALSE (page->viewport.isVisible());
    EXPECT_EQ (account.nameEditor.getText(), "");
    EXPECT_FALSE (account.nameEditor.isEnabled());
    EXPECT_EQ (account.logoutButton.getButtonText(), "Login");
    EXPECT_EQ (page->loginForm.passwordField.getText(), "password") << "no password left for the next person";
    EXPECT_EQ (page->sectionSelector.selectedIndex, 1) << "the chosen section survives";
}

TEST_F (AccountUITest, MyAccountOpensAPageOnTheOverlayThatItsCloseButtonDeletes)
{
    // The opener is shared by the whole program, so it is copied before install and put back at
    // the end for the tests that follow.
    const auto saved = gl::frame::menu::accountOpener();
    gl::store::install();
    gl::frame::menu::accountOpener() (nullptr);
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* page = dynamic_cast<AccountUI*> (Screen::getOpenScreens()[0]->getContent());
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getWidth(), 640);

    // A SafePointer becomes null when its component is deleted, so the deletion can be checked
    // without touching the freed objects.
    juce::Array<juce::Component::SafePointer<juce::Component>> parts;
    for (auto* p : page->pages)
        parts.add (p);
    parts.add (page);
    // triggerClick posts the click as a message, so nothing happens until the loop runs. Once the
    // screen has closed, page is dangling and just the entries in parts may be used.
    page->closeButton.triggerClick();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([] { return Screen::getOpenScreens().isEmpty(); }, 2000));
    for (int i = 0; i < parts.size(); ++i)
        EXPECT_EQ (parts[i].getComponent(), nullptr) << "part " << i << " deleted";
    gl::frame::menu::accountOpener() = saved;
}

TEST_F (AccountUITest, APageDeletedAtShutDownIsLetGoByItsOwner)
{
    // Shut-down deletes the newest deleted-at-shut-down object first: here the profile page
    // before the page that owns it.
    new Screen (new AccountUI (nullptr), nullptr);
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* page = dynamic_cast<AccountUI*> (Screen::getOpenScreens()[0]->getContent());
    ASSERT_NE (page, nullptr);
    // The page has to notice the deletion and empty its slot. With the old pointer left there, the
    // resized call below and the page's own destructor would work on freed memory.
    delete page->pages[AccountUI::profilePage];
    EXPECT_EQ (page->pages[AccountUI::profilePage], nullptr);
    EXPECT_NE (page->pages[AccountUI::searchPage], nullptr) << "the other pages keep their places";
    // Setting the index directly sends no change message, so resized is called by hand to make the
    // page look up the empty slot.
    page->sectionSelector.selectedIndex = AccountUI::profilePage;
    page->resized();
    EXPECT_EQ (page->viewport.getViewedComponent(), nullptr);
    // The screen deletes its page here, which must also work with one slot already empty.
    delete Screen::getOpenScreens()[0];
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
}

TEST_F (AccountUITest, ASelectorTooLowForThreeBandsIgnoresClicks)
{
    AccountUI::SectionSelector selector;
    selector.addToDesktop (0);
    // In whole numbers a height of 2 gives bands of 2 / 3 = 0, so the usual division of the
    // click's y by the band height would divide by zero.
    selector.setBounds (40, 40, 200, 2);
    selector.setVisible (true);
    gltest::PeerMouse mouse (selector);
    mouse.press ({10, 1});
    mouse.release ({10, 1});
    gltest::runMessageLoop (20);
    EXPECT_EQ (selector.selectedIndex, 0) << "no band to divide by";
}
