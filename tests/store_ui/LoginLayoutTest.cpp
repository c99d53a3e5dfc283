/*
 * Tests the login form on its own, filling its fields through the labels' change notifications and
 * calling its button handler directly. The answers come from the loopback server while the message
 * loop runs, and the tests then compare the recorded requests, the messages to the user and the
 * shared user data. The stored e-mail decides the mode of a new form, so it is set or cleared
 * before the form is built. A test that needs log-in mode without a stored e-mail presses the
 * log-in tab before typing, because switching modes replaces the user name. Several tests follow
 * passwords and service secrets to see where they end up.
 */
#include "AccountTestSupport.h"

#include "store_ui/LoginLayout.h"
#include "support/TimerTicks.h"

namespace
{
using LoginLayoutTest = accounttest::AccountFixture;

// An unusual text, so that finding it in a file, log or message can't be a coincidence. It also
// differs from the placeholder "password", which the fields show by themselves.
constexpr const char* secret = "S3cret-Pass";

/** Types text into field as the user would (the label's change notification). */
void type (juce::Label& field, const juce::String& text)
{
    // The synchronous notification lets the form react before setText returns, so the field's
    // placeholder state and font are up to date on the next line of a test.
    field.setText (text, juce::sendNotificationSync);
}

/** Submits the form and runs the message loop until it has taken its answers. */
void submit (LoginLayout& form)
{
    // The requests run while the message loop does, so the handler returns before the answers are
    // in. The 20 seconds are an upper limit, not a delay.
    form.buttonClicked (&form.submitButton);
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !form.isWaiting(); }, 20000));
}

/** The in-form messages the form shows now. */
juce::StringArray formMessages (const juce::Component& form)
{
    // The form's fixed parts are labels and buttons, so a child that is neither is taken for a
    // message, and its component name holds the text. A new kind of child in the form would show
    // up here as a message.
    juce::StringArray shown;
    for (auto* child : form.getChildren())
        if (dynamic_cast<const juce::Label*> (child) == nullptr &&
            dynamic_cast<const juce::Button*> (child) == nullptr)
            shown.add (child->getName());
    return shown;
}

/** Captures the log while it lives. */
struct LogCapture : juce::Logger
{
    // JUCE keeps just a pointer to the current logger and doesn't own it, so the destructor has to
    // withdraw it before the object goes away.
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        // Log messages can come from background threads while a test reads the text, so writing
        // and reading both take the lock. get returns a copy, which stays usable after the lock is
        // released.
        const juce::ScopedLock hold (lock);
        text << message << "\n";
    }
    juce::String get()
    {
        const juce::ScopedLock hold (lock);
        return text;
    }
    juce::CriticalSection lock;
    juce::String text;
};
} // namespace

TEST_F (LoginLayoutTest, StartsInSignUpModeForANewUserAndInLogInModeForAStoredOne)
{
    struct Case
    {
        juce::String storedEmail;
        bool signUp;
        juce::String user, submit;
        const char* name;
    };
    const Case cases[] = {
        {"", true, "username", "Register", "no stored user"},
        {"dj@example.com", false, "dj@example.com", "Login", "a stored e-mail"},
    };
    for (const auto& c : cases)
    {
        // Removes what the case before stored. The form must be built after this, since nothing
        // later tells it to choose its mode again.
        shared->emptyAccount();
        if (c.storedEmail.isNotEmpty())
            shared->userData.setProperty ("email", c.storedEmail, nullptr);
        LoginLayout form;
        form.setBounds (0, 0, 200, 322);
        EXPECT_EQ (form.isSignUpMode(), c.signUp) << c.name;
        EXPECT_EQ (form.userField.getText(), c.user) << c.name;
        EXPECT_EQ (form.submitButton.getButtonText(), c.submit) << c.name;
        EXPECT_EQ (form.emailField.isVisible(), c.signUp) << c.name;
        EXPECT_EQ (form.confirmField.isVisible(), c.signUp) << c.name;
        EXPECT_EQ (form.passwordField.getText(), "password") << c.name;
        EXPECT_TRUE (form.passwordField.getFont().isItalic()) << c.name << ": the placeholder in italics";
        EXPECT_TRUE (form.confirmField.getFont().isItalic()) << c.name;
        // The font shows whether the form regards a text as a placeholder. "username" is one, but
        // a stored e-mail is real input and stays upright.
        EXPECT_EQ (form.userField.getFont().isItalic(), c.signUp)
            << c.name << ": a stored e-mail is no placeholder";
        // The positions are the same in both modes: hiding the e-mail and confirmation fields in
        // log-in mode doesn't move the others up.
        EXPECT_EQ (form.passwordField.getBounds(), juce::Rectangle<int> (0, 90, 200, 20)) << c.name;
        EXPECT_EQ (form.submitButton.getBounds(), juce::Rectangle<int> (0, 150, 200, 20)) << c.name;
    }
}

TEST_F (LoginLayoutTest, PasswordFieldsShowOnlyTheirOwnPlaceholderInClear)
{
    LoginLayout form;
    form.setBounds (0, 0, 200, 322);
    auto& field = form.passwordField;
    // Renders the field into an image, so that masking can be judged by what is drawn, since
    // getText returns the real text either way.
    const auto paint = [&] { return field.createComponentSnapshot (field.getLocalBounds()); };

    // Taken before anything is typed, because it is the reference for the first comparison and for
    // the last one.
    const auto placeholder = paint();
    // The user's own password, though it reads like the placeholder, typed into the editor.
    field.showEditor();
    // The label owns the editor and deletes it in hideEditor, so the pointer must not be used
    // after that.
    auto* editor = field.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "") << "a placeholder opens as an empty editor";
    EXPECT_EQ (editor->getPasswordCharacter(), (juce::juce_wchar)'*');
    editor->insertTextAtCaret ("password");
    // The argument false keeps the typed text instead of discarding it.
    field.hideEditor (false);
    EXPECT_EQ (field.getText(), "password");
    const auto typedLikePlaceholder = paint();
    EXPECT_FALSE (field.getFont().isItalic()) << "a typed text is no placeholder";
    // Eight stars match the eight letters of "password". If the typed word is masked, both
    // pictures must be equal.
    type (field, "********");
    const auto stars = paint();
    EXPECT_TRUE (gltest::differ (placeholder, typedLikePlaceholder)) << "the placeholder is drawn in clear";
    EXPECT_FALSE (gltest::differ (typedLikePlaceholder, stars)) << "a typed password is drawn as stars";

    type (field, "");
    EXPECT_EQ (field.getText(), "password") << "an emptied field takes its placeholder back";
    EXPECT_FALSE (gltest::differ (paint(), placeholder)) << "and shows it in clear again";
}

TEST_F (LoginLayoutTest, SignUpRulesAreCheckedInOrder)
{
    struct Case
    {
        // A null pointer means that the field is not touched and keeps its placeholder, whereas an
        // empty string means that the user emptied it.
        const char *email, *user, *password, *confirm;
        juce::String expected;
        const char* name;
    };
    // The emptied user field fails because it takes back the placeholder "username or email", and
    // the spaces in it break the rule. The untouched field shows "username", which is letters only
    // and passes. Two untouched password fields fail as well, so placeholders are not accepted as
    // passwords.
    const Case cases[] = {
        {"dj@example.com", "dj_42", "pass", "pass", "", "letters, digits and underscores pass"},
        {"dj@example.com", nullptr, "pass", "pass", "", "the user field still showing \"username\" passes"},
        {"dj @example.com", "dj", "pass", "pass", "Invalid Email", "a space"},
        {"dj@example", "dj", "pass", "pass", "Invalid Email", "no dot"},
        {"dj.example.com", "dj", "pass", "pass", "Invalid Email", "no at sign"},
        {nullptr, "dj", "pass", "pass", "Invalid Email", "the e-mail placeholder"},
        {"dj@example.com", "dj-42", "pass", "pass", "User Name Invalid", "a hyphen"},
        {"dj@example.com", "dj 42", "pass", "pass", "User Name Invalid", "a space in the user name"},
        {"dj@example.com", "", "pass", "pass", "User Name Invalid", "an emptied user field"},
        {"dj@example.com", "dj", nullptr, nullptr, "Passwords Don't Match", "both placeholders"},
        {"dj@example.com", "dj", "Pass", "pass", "Passwords Don't Match", "only the case differs"},
        {"dj@example.com", "dj", "pass", nullptr, "Passwords Don't Match", "no confirmation"},
    };
    for (const auto& c : cases)
    {
        LoginLayout form;
        // The fixture leaves no stored e-mail, so a new form starts in sign-up mode, the mode
        // these rules belong to.
        ASSERT_TRUE (form.isSignUpMode());
        const std::pair<juce::Label*, const char*> typed[] = {{&form.emailField, c.email},
                                                              {&form.userField, c.user},
                                                              {&form.passwordField, c.password},
                                                              {&form.confirmField, c.confirm}};
        for (const auto& [field, text] : typed)
            if (text != nullptr)
                type (*field, text);
        // validateSignUp returns an empty string when all rules hold, otherwise the message of the
        // rule that failed. Calling it directly sends nothing.
        EXPECT_EQ (form.validateSignUp(), c.expected) << c.name;
    }
}

TEST_F (LoginLayoutTest, AFailedRuleShowsItsMessageInTheFormAndSendsNothing)
{
    LoginLayout form;
    form.setBounds (0, 0, 200, 322);
    type (form.emailField, "dj@example.com");
    type (form.userField, "dj-42");
    // Both password fields still hold their placeholders, so the password rule is broken too. The
    // user name comes first, and its message is the only one shown.
    form.buttonClicked (&form.submitButton);
    EXPECT_EQ (formMessages (form), juce::StringArray ("User Name Invalid"));
    EXPECT_EQ (server.requestCount(), 0u);
    // The message appears inside the form and doesn't go through the recorder that catches the
    // other messages to the user.
    EXPECT_TRUE (messages.get().isEmpty());
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return formMessages (form).isEmpty(); }, 4000))
        << "the message goes by itself";
}

TEST_F (LoginLayoutTest, SwitchingModesReplacesATypedUserName)
{
    LoginLayout form;
    type (form.userField, "typed_name");
    // The typed name is lost even though the user did not clear it: a change of mode puts that
    // mode's own placeholder into the field.
    form.buttonClicked (&form.logInTab);
    EXPECT_FALSE (form.isSignUpMode());
    EXPECT_EQ (form.userField.getText(), "username or email");
    EXPECT_EQ (form.submitButton.getButtonText(), "Login");
    type (form.userField, "typed_name");
    form.buttonClicked (&form.signUpTab);
    EXPECT_EQ (form.userField.getText(), "username");
    // The form is in sign-up mode here, where the switch just put in "username". Emptying the
    // field gives the log-in text instead, so the two ways to a placeholder have different
    // results.
    type (form.userField, "");
    EXPECT_EQ (form.userField.getText(), "username or email") << "an emptied user field, in both modes";
}

TEST_F (LoginLayoutTest, SignUpSendsTheFieldsAndAPlaceholderUserName)
{
    server.reply ("/customer/register/", gltest::Reply (200, R"({"id": 8, "email": "new@example.com"})"));
    server.reply ("/registration/get_user_info/", gltest::Reply (200, R"({"userId": 8, "name": "New"})"));
    // The user field is deliberately left alone, so its placeholder is what gets sent as
    // user_name.
    LoginLayout form;
    type (form.emailField, "new@example.com");
    type (form.passwordField, secret);
    type (form.confirmField, secret);
    // One submission covers two requests, the registration and then the profile, and submit
    // returns after both.
    submit (form);

    const auto sent = requestsTo ("/customer/register/");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].method, "POST");
    EXPECT_EQ (sent[0].query, "") << "nothing of the form in the address";
    // The comparison covers the complete body, so it also shows that the confirmation is not sent
    // and that the fields keep this order.
    EXPECT_EQ (sent[0].describeFields(),
               std::string ("email=new@example.com&password=") + secret + "&user_name=username");
    EXPECT_EQ (shared->get_BW_Id(), 8);
    EXPECT_EQ (messages.get(), juce::StringArray ("Success!!"));
}

TEST_F (LoginLayoutTest, LogInAnswersAreMergedOnlyWhenTheServiceReallyAnswered)
{
    struct Case
    {
        gltest::Reply login;
        // Two ways to have no service: closedPort points the client at a port where nobody
        // listens, and remoteHttp at a host other than this machine over plain http.
        bool closedPort, remoteHttp;
        juce::StringArray shown;
        int id;
        // The profile is requested only after a log-in that gave an id, so this is 1 for the first
        // case and 0 for the others.
        size_t profileRequests;
        const char* name;
    };
    // An error_message is shown as it stands, even with status 403. Without one, an error status,
    // an empty body and a body that is no JSON all become "Network Error", just like a failed
    // connection. An id of -1 means that nobody is logged in.
    const Case cases[] = {
        {gltest::Reply (200, R"({"id": 7, "email": "dj@example.com", "password": "echoed"})"),
         false,
         false,
         {"Success!!"},
         7,
         1,
         "an answer with an id"},
        {gltest::Reply (200, R"({"error_message": "Wrong password"})"),
         false,
         false,
         {"Wrong password"},
         -1,
         0,
         "a refusal"},
        {gltest::Reply (403, R"({"error_message": "Account locked"})"),
         false,
         false,
         {"Account locked"},
         -1,
         0,
         "a refusal with an error status"},
        {gltest::Reply (500, "{}"), false, false, {"Network Error"}, -1, 0, "a server error"},
        {gltest::Reply (200, ""), false, false, {"Network Error"}, -1, 0, "an empty answer"},
        {gltest::Reply (200, "<html>"), false, false, {"Network Error"}, -1, 0, "an answer that is no JSON"},
        {gltest::Reply(), true, false, {"Network Error"}, -1, 0, "no connection"},
        {gltest::Reply(), false, true, {"Network Error"}, -1, 0, "plain http to another host"},
    };
    for (const auto& c : cases)
    {
        shared->emptyAccount();
        shared->userData.setProperty ("email", "dj@example.com", nullptr);
        server.reply ("/customer/login/", c.login);
        server.reply ("/registration/get_user_info/",
                      gltest::Reply (200, R"({"userId": 7, "name": "DJ Seven", "email": "dj@example.com"})"));
        // The redirection has to happen before the form submits.
        if (c.closedPort)
            gltest::redirectWebService (
                "http://127.0.0.1:" + juce::String (gltest::TestWebServer::closedPort()) + "/");
        // The port is the test server's own, but the host is not loopback. The client must refuse
        // the address before it sends anything, so the user sees the same message as for a lost
        // connection.
        if (c.remoteHttp)
            gltest::redirectWebService ("http://example.com:" + juce::String (server.port()) + "/");
        // Cleared last, so that the counts below belong to this case alone.
        server.clearRequests();
        messages.clear();

        LoginLayout form;
        ASSERT_FALSE (form.isSignUpMode()) << c.name;
        type (form.passwordField, secret);
        submit (form);
        // Restored before the checks, because a failed ASSERT leaves the test at once and the next
        // case expects the test server.
        gltest::redirectWebService (server.baseUrl());

        EXPECT_EQ (messages.get(), c.shown) << c.name << ": " << messages.get().joinIntoString ("; ");
        EXPECT_EQ (shared->get_BW_Id(), c.id) << c.name;
        EXPECT_EQ (requestsTo ("/registration/get_user_info/").size(), c.profileRequests) << c.name;
        // In the first two branches' terms, zero requests is the success: a password must not
        // leave for an address that can't or mustn't be used. In the other cases exactly one
        // log-in request shows that nothing was retried.
        if (c.closedPort || c.remoteHttp)
            EXPECT_EQ (server.requestCount(), 0u) << c.name << ": nothing reached the service";
        else
            ASSERT_EQ (requestsTo ("/customer/login/").size(), 1u) << c.name;
        // This matters most for the first case, whose answer sends a password back. The merge into
        // the user data has to leave it out.
        EXPECT_FALSE (shared->userData.hasProperty ("password")) << c.name;
        // The passwords are cleared after a refusal and a network failure too, so the user types
        // them again for the next attempt.
        EXPECT_EQ (form.passwordField.getText(), "password") << c.name << ": back to the placeholder";
        EXPECT_EQ (form.confirmField.getText(), "password (confirm)") << c.name;
        EXPECT_TRUE (form.passwordField.getFont().isItalic()) << c.name;
    }
}

TEST_F (LoginLayoutTest, APasswordIsNeverStoredLoggedOrKept)
{
    server.reply ("/customer/login/", gltest::Reply (200, R"({"id": 7, "email": "dj@example.com"})"));
    server.reply ("/registration/get_user_info/",
                  gltest::Reply (200, R"({"userId": 7, "name": "DJ Seven", "email": "dj@example.com"})"));
    // Declared before the form so that it outlives it and also records what is logged while the
    // form is destroyed.
    LogCapture log;
    {
        LoginLayout form;
        // The tab comes before the typing: pressing it afterwards would replace the user name with
        // a placeholder.
        form.buttonClicked (&form.logInTab);
        type (form.userField, "dj@example.com");
        type (form.passwordField, secret);
        submit (form);
        ASSERT_EQ (shared->get_BW_Id(), 7);
        const auto sent = requestsTo ("/customer/login/");
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (sent[0].field ("password"), secret) << "the password goes in the body only";
        EXPECT_EQ (sent[0].query, "");

        // Writes the user data now, so that the file can be searched while the form is still
        // alive.
        shared->saveUserData();
        const auto userFile = settingsDir.getChildFile ("user");
        ASSERT_TRUE (userFile.existsAsFile());
        juce::MemoryBlock bytes;
        userFile.loadFileAsData (bytes);
        EXPECT_FALSE (bytes.toString().contains (secret)) << "not in the user file";
        EXPECT_FALSE (shared->userData.toXmlString().contains (secret)) << "not in the user tree";

        shared->emptyAccount(); // the next person's form
        // Hiding and showing stands for the form being reopened, and the password field must then
        // hold its placeholder again.
        form.setVisible (false);
        form.setVisible (true);
        EXPECT_EQ (form.passwordField.getText(), "password");
        EXPECT_FALSE (form.passwordField.getText().contains (secret));
    }
    // Gives late messages from the background time to arrive before the log is searched.
    gltest::runMessageLoop (50);
    EXPECT_FALSE (log.get().contains (secret)) << "not in the log";
    EXPECT_FALSE (messages.get().joinIntoString ("\n").contains (secret));
}

TEST_F (LoginLayoutTest, SecretsFromTheServiceAreNeverStored)
{
    // The secrets use different spellings: with an underscore, in capitals, and in camel case
    // inside a nested object. The plain "key" in that object is a musical key and has to survive,
    // so the filter can't simply drop names that contain "key".
    server.reply ("/customer/login/",
                  gltest::Reply (200, R"({"id": 7, "email": "dj@example.com", "session_token": "tok-4711",
                                         "api_key": "key-4712", "API_KEY": "key-4713",
                                         "store": {"refreshToken": "tok-4714", "key": "Am"}})"));
    // The second answer is merged as well, so it carries secrets of its own. Both answers have to
    // pass through the filter.
    server.reply ("/registration/get_user_info/",
                  gltest::Reply (200, R"({"userId": 7, "name": "DJ Seven", "email": "dj@example.com",
                                         "clientSecret": "sec-4715", "Password": "pw-4716"})"));
    {
        LoginLayout form;
        form.buttonClicked (&form.logInTab);
        type (form.userField, "dj@example.com");
        type (form.passwordField, "typed pw");
        submit (form);
        ASSERT_EQ (shared->get_BW_Id(), 7);
        EXPECT_EQ (shared->getUserName(), "DJ Seven");
        EXPECT_EQ (shared->userData.getChildWithName ("store")["key"].toString(), "Am")
            << "a musical key below the root is kept";
        // Saved before the search below, otherwise the files would not contain the merged answers.
        shared->saveUserData();
    }

    const auto tree = shared->userData.toXmlString();
    // The search covers all files in both application directories and not just the user file, so a
    // secret written somewhere else, such as in a log, is found too.
    auto files = appDir.findChildFiles (juce::File::findFiles, true);
    files.addArray (sysAppDir.findChildFiles (juce::File::findFiles, true));
    // Makes sure that the search isn't empty: if the user file were missing from the list, the
    // checks below could pass without proving anything.
    ASSERT_TRUE (files.contains (settingsDir.getChildFile ("user")));
    // This secret hides the constant of the same name at the top, so the loop looks for the
    // service's values and not for the typed password.
    for (const auto* secret : {"tok-4711", "key-4712", "key-4713", "tok-4714", "sec-4715", "pw-4716"})
    {
        EXPECT_FALSE (tree.contains (secret)) << secret;
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            EXPECT_FALSE (bytes.toString().contains (secret)) << secret << " in " << file.getFullPathName();
        }
    }
}

TEST_F (LoginLayoutTest, AProfileWithoutANameGetsTheTypedUserName)
{
    struct Case
    {
        const char* profile;
        // The number of profile writes expected, which is also the number that the wait below
        // looks for.
        size_t writes;
        const char* name;
    };
    const Case cases[] = {
        {R"({"userId": 7, "name": ""})", 1, "an empty name is written back"},
        {R"({"userId": 7, "name": "DJ Seven"})", 0, "a named profile is left alone"},
    };
    for (const auto& c : cases)
    {
        shared->emptyAccount();
        server.reply ("/customer/login/", gltest::Reply (200, R"({"id": 7, "email": "dj@example.com"})"));
        server.reply ("/registration/get_user_info/", gltest::Reply (200, c.profile));
        server.clearRequests();
        LoginLayout form;
        form.buttonClicked (&form.logInTab);
        type (form.userField, "dj@example.com");
        type (form.passwordField, secret);
        submit (form);

        const auto profile = requestsTo ("/registration/get_user_info/");
        ASSERT_EQ (profile.size(), 1u) << c.name;
        // The profile is requested by e-mail address, not by the id from the log-in answer.
        EXPECT_EQ (profile[0].field ("user_email"), "dj@example.com") << c.name;
        // The profile write is sent in the background.
        gltest::runMessageLoopUntil (
            [&] { return requestsTo ("/registration/set_user_info/").size() >= c.writes; }, 5000);
        // With 0 expected writes the wait above ends at once, since any count is at least 0. This
        // extra time is what would let an unwanted write, or a second one, show up.
        gltest::runMessageLoop (100);
        const auto writes = requestsTo ("/registration/set_user_info/");
        ASSERT_EQ (writes.size(), c.writes) << c.name;
        if (c.writes > 0)
        {
            // The typed user name was an e-mail address, so that address becomes the name in the
            // profile.
            EXPECT_EQ (writes[0].field ("name"), "dj@example.com") << c.name << ": the user field's text";
            EXPECT_FALSE (writes[0].hasField ("password")) << c.name;
        }
    }
}

TEST_F (LoginLayoutTest, ASlowServiceLeavesTheMessageThreadFree)
{
    // The delays add up because the profile is requested after the log-in: 1500 + 500 gives about
    // two seconds in which a blocked message thread would be noticed.
    server.reply ("/customer/login/",
                  gltest::Reply (200, R"({"id": 7, "email": "dj@example.com"})", "application/json", 1500));
    server.reply ("/registration/get_user_info/",
                  gltest::Reply (200, R"({"userId": 7, "name": "DJ Seven"})", "application/json", 500));
    LoginLayout form;
    form.buttonClicked (&form.logInTab);
    type (form.userField, "dj@example.com");
    type (form.passwordField, secret);
    // Started before the submission, so that it counts through the whole wait. Timer callbacks run
    // on the message thread and would stop if the form blocked it.
    gltest::TimerTicks ticks;
    form.buttonClicked (&form.submitButton);
    // Checked before the message loop runs again, so the form must enter its waiting state inside
    // buttonClicked itself.
    EXPECT_TRUE (form.isWaiting());
    EXPECT_FALSE (form.submitButton.isEnabled()) << "one submission at a time";
    EXPECT_EQ (shared->get_BW_Id(), -1) << "nothing is taken before the answer";

    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !form.isWaiting(); }, 20000));
    EXPECT_GE (ticks.count, 20) << "the message loop ran while the service answered";
    EXPECT_EQ (shared->get_BW_Id(), 7);
    EXPECT_EQ (shared->getUserName(), "DJ Seven");
    EXPECT_EQ (messages.get(), juce::StringArray ("Success!!"));
    // The button has to come back once the answers are taken, otherwise the form could be used
    // only once.
    EXPECT_TRUE (form.submitButton.isEnabled());
}

TEST_F (LoginLayoutTest, AnAnswerForAFormThatIsGoneIsDropped)
{
    // The delay of 300 ms keeps the answer back until the form has been destroyed at the end of
    // the block below.
    server.reply ("/customer/login/",
                  gltest::Reply (200, R"({"id": 7, "email": "dj@example.com"})", "application/json", 300));
    {
        LoginLayout form;
        form.buttonClicked (&form.logInTab);
        type (form.userField, "dj@example.com");
        type (form.passwordField, secret);
        // There is no wait here: the form goes out of scope with its request still under way, so
        // the answer must not reach it through a plain pointer.
        form.buttonClicked (&form.submitButton);
    }
    // Proves that the request really was sent. Without this the checks below would also pass if
    // destroying the form had simply prevented it.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return server.requestCount() > 0; }, 5000));
    // Longer than the 300 ms delay, so the answer has had time to arrive and be dropped. Neither
    // the log-in nor its message may appear.
    gltest::runMessageLoop (800);
    EXPECT_EQ (shared->get_BW_Id(), -1);
    EXPECT_TRUE (messages.get().isEmpty());
}
