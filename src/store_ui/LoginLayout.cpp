#include "store_ui/LoginLayout.h"

#include "globals/UserMessage.h"
#include "online/BackgroundCall.h"
#include "style/DisplayWindow.h"
#include "style/Style.h"

namespace
{
constexpr int rowHeight = 20;
constexpr int rowPitch = 30;
constexpr float fieldFontHeight = 12.0f;
constexpr juce::uint8 placeholderAlpha = 0x80;
constexpr int messageMs = 2500;

/** An in-form message: painted like the message window, shrinking and fading inside its
    parent, deleted when its time is up or with its parent. */
class FormMessage : public juce::Component, private juce::Timer, private juce::ComponentListener
{
public:
    FormMessage (juce::Component& parentToUse, const juce::String& text)
        : parent (&parentToUse), message (text)
    {
        setName (text);
        setInterceptsMouseClicks (false, false);
        parent->addComponentListener (this);
        parent->addAndMakeVisible (this);
        const int w = juce::jmin (DisplayWindow::widthForCharacters (text.length()), parent->getWidth());
        setBounds ((parent->getWidth() - w) / 2, (parent->getHeight() - DisplayWindow::windowHeight) / 2, w,
                   DisplayWindow::windowHeight);
        const auto b = getBounds();
        juce::Desktop::getInstance().getAnimator().animateComponent (
            this,
            {b.getX() + b.getWidth() / 4, b.getY() + b.getHeight() / 4, b.getWidth() / 2, b.getHeight() / 2},
            0.0f, messageMs, false, 0.0, 1.0);
        startTimer (messageMs + 100);
    }
    ~FormMessage() override
    {
        if (parent != nullptr)
            parent->removeComponentListener (this);
    }

    void paint (juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat().reduced (1.0f);
        g.setColour (findColour (StyleSheet::lightColourId).withMultipliedBrightness (0.7f));
        g.fillRoundedRectangle (area, 10.0f);
        g.setColour (findColour (StyleSheet::accentColourId));
        g.drawRoundedRectangle (area, 10.0f, 1.5f);
        g.setColour (findColour (StyleSheet::textColourId));
        g.setFont (juce::Font ((float)getHeight() / 2.0f, juce::Font::bold));
        g.drawFittedText (message, getLocalBounds(), juce::Justification::centred, 1, 0.1f);
    }

private:
    void timerCallback() override { delete this; }
    void componentBeingDeleted (juce::Component&) override
    {
        parent = nullptr;
        delete this;
    }

    juce::Component* parent;
    juce::String message;
};

bool isMarkedPlaceholder (const juce::Label& field)
{
    return field.getText() == field.getProperties()[StyleSheet::placeholderProperty].toString();
}

/** True for an answer the service really gave: a 2xx status with JSON text. */
bool isServiceAnswer (const API_Adaptor::Response& answer)
{
    if (answer.responseCode < 200 || answer.responseCode > 299 || answer.responseText.trim().isEmpty())
        return false;
    juce::var parsed;
    return juce::JSON::parse (answer.responseText, parsed).wasOk() && parsed.isObject();
}
} // namespace

void displayMessageBox (juce::Component* component, const juce::String& text)
{
    if (component != nullptr)
        new FormMessage (*component, text);
}

//==============================================================================
LoginLayout::LoginLayout()
{
    const auto typing = findColour (StyleSheet::textColourId);
    for (auto* field : {&emailField, &userField, &passwordField, &confirmField})
    {
        field->setColour (juce::TextEditor::textColourId, typing);
        field->setEditable (true, false, false);
        field->addListener (this);
        addAndMakeVisible (*field);
    }
    const auto email = storedEmail();
    if (email.isEmpty())
        showPlaceholder (emailField, emailPlaceholder);
    else
        emailField.setText (email, juce::dontSendNotification);
    showPlaceholder (userField, userPlaceholder);
    showPlaceholder (passwordField, passwordPlaceholder);
    showPlaceholder (confirmField, confirmPlaceholder);

    for (auto* button : {&signUpTab, &logInTab, &submitButton})
    {
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::purple);
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    setMode (email.isEmpty());
    refreshUI();
}

LoginLayout::~LoginLayout()
{
    setWaiting (false);
}

juce::String LoginLayout::storedEmail()
{
    const auto email = sharedData->getEmail();
    return email == MySharedData::getPlaceholderEmail() ? juce::String() : email;
}

void LoginLayout::showPlaceholder (juce::Label& field, const juce::String& placeholder)
{
    field.getProperties().set (StyleSheet::placeholderProperty, placeholder);
    field.setText (placeholder, juce::dontSendNotification);
}

juce::String LoginLayout::placeholderFor (const juce::Label& field) const
{
    if (&field == &emailField)
        return emailPlaceholder;
    if (&field == &passwordField)
        return passwordPlaceholder;
    if (&field == &confirmField)
        return confirmPlaceholder;
    return userPlaceholder;
}

void LoginLayout::setMode (bool signUp)
{
    signUpTab.setToggleState (signUp, juce::dontSendNotification);
    logInTab.setToggleState (!signUp, juce::dontSendNotification);
    checkLayout();
}

void LoginLayout::checkLayout()
{
    const bool signUp = isSignUpMode();
    confirmField.setVisible (signUp);
    emailField.setVisible (signUp);
    if (signUp)
        showPlaceholder (userField, signUpUserPlaceholder);
    else if (const auto email = storedEmail(); email.isNotEmpty())
        userField.setText (email, juce::dontSendNotification);
    else
        showPlaceholder (userField, userPlaceholder);

    const juce::String submitText = signUp ? "Register" : "Login";
    if (submitButton.getButtonText() != submitText)
        submitButton.setButtonText (submitText);
    resized();
}

void LoginLayout::refreshUI()
{
    const juce::Font plain (fieldFontHeight), italic (fieldFontHeight, juce::Font::italic);
    const auto text = findColour (StyleSheet::textColourId);
    const auto style = [&] (juce::Label& field, bool placeholder)
    {
        field.setFont (placeholder ? italic : plain);
        field.setColour (juce::Label::textColourId, placeholder ? text.withAlpha (placeholderAlpha) : text);
    };
    style (emailField, emailField.getText().containsIgnoreCase (emailPlaceholder));
    style (userField, userField.getText().containsIgnoreCase (signUpUserPlaceholder));
    style (passwordField, isMarkedPlaceholder (passwordField));
    style (confirmField, isMarkedPlaceholder (confirmField));
}

void LoginLayout::resized()
{
    if (sharedData->get_BW_Id() != -1)
        return;
    const int w = getWidth();
    const int half = (int)(0.5 * w);
    signUpTab.setBounds (0, 0, half, rowHeight);
    logInTab.setBounds (half, 0, half, rowHeight);
    int y = rowPitch;
    for (auto* field : {&emailField, &userField, &passwordField, &confirmField})
    {
        field->setBounds (0, y, w, rowHeight);
        y += rowPitch;
    }
    submitButton.setVisible (true);
    submitButton.setBounds (0, y, w, rowHeight);
}

void LoginLayout::visibilityChanged()
{
    checkLayout();
    refreshUI();
    resized();
}

void LoginLayout::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    if (label != &passwordField && label != &confirmField)
        return;
    if (editor.getPasswordCharacter() != '*')
    {
        editor.setPasswordCharacter ('*');
        editor.applyFontToAllText (editor.getFont());
    }
    // A placeholder opens as an empty editor, so whatever is typed (even the placeholder's
    // own text) counts as the user's.
    if (isMarkedPlaceholder (*label))
        editor.setText ({}, false);
}

void LoginLayout::editorHidden (juce::Label* label, juce::TextEditor& editor)
{
    if (label != nullptr && editor.getText().isNotEmpty())
        label->getProperties().remove (StyleSheet::placeholderProperty);
    refreshUI();
}

void LoginLayout::labelTextChanged (juce::Label* label)
{
    if (label != nullptr)
    {
        if (label->getText().isEmpty())
            showPlaceholder (*label, placeholderFor (*label));
        else
            label->getProperties().remove (StyleSheet::placeholderProperty);
    }
    refreshUI();
}

void LoginLayout::buttonClicked (juce::Button* button)
{
    if (button == &signUpTab)
        setMode (true);
    else if (button == &logInTab)
        setMode (false);
    else if (button == &submitButton)
    {
        if (isSignUpMode())
            signUp();
        else
            logIn();
    }
}

juce::String LoginLayout::validateSignUp() const
{
    const auto email = emailField.getText();
    if (email.isEmpty() || !email.containsChar ('@') || !email.containsChar ('.') || email.containsChar (' '))
        return "Invalid Email";
    const auto user = userField.getText();
    if (user.isEmpty() || user == userPlaceholder || user.retainCharacters (userNameCharacters) != user)
        return "User Name Invalid";
    if (passwordField.getText() != confirmField.getText())
        return "Passwords Don't Match";
    return {};
}

void LoginLayout::logIn()
{
    if (waiting)
        return;
    sharedData->emptyAccount();
    send ([user = userField.getText(), password = passwordField.getText()]
          { return API_Adaptor::logIn (user, password); });
}

void LoginLayout::signUp()
{
    if (waiting)
        return;
    if (const auto problem = validateSignUp(); problem.isNotEmpty())
    {
        displayMessageBox (this, problem);
        return;
    }
    send ([email = emailField.getText(), password = passwordField.getText(), user = userField.getText()]
          { return API_Adaptor::signUp (email, password, user); });
}

void LoginLayout::send (std::function<API_Adaptor::Response()> request)
{
    setWaiting (true);
    gl::online::callInBackground<API_Adaptor::Response> (
        std::move (request),
        [safe = juce::Component::SafePointer<LoginLayout> (this)] (API_Adaptor::Response answer)
        {
            if (safe == nullptr)
                return;
            if (safe->takeAnswer (answer))
                safe->fetchProfile();
            else
                safe->setWaiting (false);
        });
}

void LoginLayout::setWaiting (bool shouldWait)
{
    if (waiting == shouldWait)
        return;
    waiting = shouldWait;
    submitButton.setEnabled (!waiting);
    if (!juce::Desktop::getInstance().isHeadless())
    {
        if (waiting)
            juce::MouseCursor::showWaitCursor();
        else
            juce::MouseCursor::hideWaitCursor();
    }
}

bool LoginLayout::takeAnswer (const API_Adaptor::Response& answer)
{
    showPlaceholder (passwordField, passwordPlaceholder);
    showPlaceholder (confirmField, confirmPlaceholder);
    refreshUI();

    const auto& tree = answer.responseTree;
    if (tree.hasProperty ("error_message"))
    {
        gl::showMessage (tree["error_message"].toString());
        return false;
    }
    if (!isServiceAnswer (answer))
    {
        gl::showMessage ("Network Error");
        return false;
    }
    gl::showMessage ("Success!!");
    sharedData->update_BW_UserData (tree);
    return true;
}

void LoginLayout::fetchProfile()
{
    // A profile without a name is given the typed user name on the service; the merged
    // profile keeps the service's own fields.
    gl::online::callInBackground<juce::ValueTree> (
        [email = sharedData->getEmail(), typedName = userField.getText()]
        {
            API_Adaptor client;
            auto profile = client.get_BW_UserInfo (email, true);
            if (profile.hasProperty ("userId") && profile["name"].toString().isEmpty())
            {
                auto named = profile.createCopy();
                named.setProperty ("name", typedName, nullptr);
                client.setUserInfo (named);
            }
            return profile;
        },
        [safe = juce::Component::SafePointer<LoginLayout> (this)] (juce::ValueTree profile)
        {
            if (safe == nullptr)
                return;
            safe->setWaiting (false);
            safe->sendChangeMessage();
            if (!profile.hasProperty ("userId"))
            {
                gl::showMessage ("Network Error");
                return;
            }
            safe->sharedData->update_BW_UserData (profile);
            safe->checkLayout();
            safe->refreshUI();
        });
}
