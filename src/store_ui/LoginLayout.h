#pragma once

#include "shared/SharedData.h"
#include "online/API_Adaptor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows text as a short message centred in component, shrinking to half its size around its
    centre while it fades out. Message thread. */
void displayMessageBox (juce::Component* component, const juce::String& text);

/** The form with which a user who is not logged in logs in to the web service or signs up
    there. It checks what was typed, sends the log-in or sign-up itself in the background
    (the wait cursor showing and the submit button disabled meanwhile), merges the answer into
    the shared user data, fetches the profile (also in the background) and sends a change
    message after every answer that is not refused. Answers that arrive after the form is gone
    are dropped.

    Passwords travel only in the request's body: they are never stored, logged or shown, and
    both password fields return to their placeholders after every answer. A password field
    shows its placeholder in clear (italic, half opacity) only while the form has marked it
    with the look-and-feel's placeholder property; the user's first edit clears the mark.

    Message thread only. */
class LoginLayout : public juce::Component,
                    public juce::ChangeBroadcaster,
                    public juce::Button::Listener,
                    public juce::Label::Listener
{
public:
    /** Placeholders of the fields. */
    static constexpr const char* emailPlaceholder = "email";
    static constexpr const char* userPlaceholder = "username or email";
    static constexpr const char* signUpUserPlaceholder = "username";
    static constexpr const char* passwordPlaceholder = "password";
    static constexpr const char* confirmPlaceholder = "password (confirm)";
    /** The characters a user name may hold. */
    static constexpr const char* userNameCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

    LoginLayout();
    ~LoginLayout() override;

    /** True in sign-up mode (the sign-up tab's toggle). */
    bool isSignUpMode() const { return signUpTab.getToggleState(); }

    /** Applies the mode to the fields and the submit button, then lays out. */
    void checkLayout();
    /** Styles each field by whether it shows its placeholder. */
    void refreshUI();
    /** Lays the rows out; nothing while a user is logged in. */
    void resized() override;
    void visibilityChanged() override;

    /** Password fields mask their editor; one showing its placeholder opens empty. */
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    /** Text typed into a field clears its placeholder mark. */
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;
    /** An emptied field takes its placeholder back; any other edit clears the field's mark. */
    void labelTextChanged (juce::Label* label) override;
    /** The tabs switch modes; the submit button logs in or signs up. */
    void buttonClicked (juce::Button* button) override;

    /** True from a submission until its answer (and the profile fetched after it) has been
        taken; the submit button is disabled and the wait cursor shows meanwhile. */
    bool isWaiting() const noexcept { return waiting; }

    /** The first failing sign-up rule's message, or empty when everything passes. */
    juce::String validateSignUp() const;

    juce::Label emailField;
    juce::Label userField;
    juce::Label passwordField{"password"};
    juce::Label confirmField{"password2"};
    juce::TextButton signUpTab{"Sign Up"};
    juce::TextButton logInTab{"Login"};
    juce::TextButton submitButton{"Login"};

private:
    /** Sets field's text (without notification) to placeholder and marks it. */
    static void showPlaceholder (juce::Label& field, const juce::String& placeholder);
    /** The placeholder field takes back when emptied. */
    juce::String placeholderFor (const juce::Label& field) const;
    /** The stored account e-mail, or empty when only the placeholder address is known. */
    juce::String storedEmail();
    void setMode (bool signUp);
    void logIn();
    void signUp();
    /** Runs request in the background, waiting meanwhile, and takes its answer. */
    void send (std::function<API_Adaptor::Response()> request);
    /** The busy state: the wait cursor, the submit button disabled. */
    void setWaiting (bool shouldWait);
    /** Handles a log-in or sign-up answer; true when it was merged (the profile is fetched next). */
    bool takeAnswer (const API_Adaptor::Response& answer);
    void fetchProfile();

    juce::SharedResourcePointer<MySharedData> sharedData;
    bool waiting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginLayout)
};
