/*
 * Holds the state the whole application shares and keeps it on disk. Construction reads the
 * settings, the plug-in list and the user data in that order, moving unreadable files aside so
 * that defaults take over. While it lives, change messages write the plug-in list back and pass
 * the device's format to the transport. The audio device manager is created only on first request.
 * Destruction saves the user data, then the device state through the settings file, before the
 * device manager is deleted.
 */
#include "SharedData.h"

#include "CrashHandler.h"
#include "DeviceStateXml.h"
#include "globals/DeploymentSettings.h"
#include "ui/style/StyleSheetProvider.h"

namespace
{
constexpr const char* applicationName = "BW Gramo Lux";
constexpr const char* deviceSetupKey = "DEVICESETUP";

/** Moves an existing, non-empty file that could not be read aside as "<name>.bad". */
void keepBadFile (const juce::File& file, const juce::String& why)
{
    // "user" becomes "user.bad", for example. An earlier bad copy is deleted first, so one at most
    // remains for each file.
    const auto bad = file.getSiblingFile (file.getFileName() + ".bad");
    bad.deleteFile();
    file.moveFileTo (bad);
    juce::Logger::writeToLog ("Could not read " + file.getFullPathName() + " (" + why +
                              "); starting from defaults and keeping it as " + bad.getFileName());
}

bool hasContent (const juce::File& file)
{
    // An empty file counts as having no content, so it is not treated as a bad one.
    return file.existsAsFile() && file.getSize() > 0;
}

juce::String reducedName (const juce::String& name)
{
    return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}
} // namespace

//==============================================================================
MySharedData::MySharedData()
{
    // 1. Fields: the MIDI history holds 20 note-ons of note 1.
    for (int i = 0; i < 20; ++i)
        midiHistory.add (juce::MidiMessage (0x90, 1, 127, 0.0));

    // 2. The look-and-feel becomes JUCE's default, with its icons and message windows
    // offered to the libraries below; it is deleted at shut-down with the other
    // DeletedAtShutdown objects, so a later lifetime of this object reuses it.
    StyleSheetProvider::install();

    // 3. The position record starts at 120 BPM, 4/4, every position 0, and the rate and
    // block size at 0: the transport's initial state. A transport that DSP blocks keep alive
    // across two lifetimes of this object keeps its values, as this object would while held.

    // 4.
    directory = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    // Rate and block size 0 stand for no running device until setDeviceSetup stores a real format.
    deviceSetup.sampleRate = 0;
    deviceSetup.bufferSize = 0;

    // 5.
    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);

    // 7.
    formatManager.addDefaultFormats();

    // 8, 9. The settings file, at its explicit place.
    moveFormerSettingsFile();
    // The check comes after the move, so that a settings file just taken over is covered, and
    // before PropertiesFile opens the path, so that an unreadable file is kept instead of being
    // overwritten by a later save.
    const auto settingsFile = getSettingsFile();
    if (hasContent (settingsFile))
    {
        auto xml = juce::parseXML (settingsFile);
        if (xml == nullptr || !xml->hasTagName ("PROPERTIES"))
            keepBadFile (settingsFile, "not a settings file");
    }
    // The file is passed explicitly below, so the name, suffix and folder options do not decide
    // where it lies. Changes are saved after a delay of 3 seconds; the destructor saves what is
    // still pending.
    juce::PropertiesFile::Options options;
    options.applicationName = getCurrentProductName();
    options.filenameSuffix = ".settings";
    options.folderName = juce::String (gl::makerName) + "/Settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    settings = std::make_unique<juce::PropertiesFile> (settingsFile, options);

    // 11 to 13. The plug-in list, then the internal effects.
    knownPluginList.addChangeListener (this);
    readPluginList();
    // Must follow readPluginList, which clears the list before filling it from the file and would
    // drop the internal effects.
    AddNativePlugs (&knownPluginList);

    // 14.
    CrashHandler::install (getCrashLogFile());

    // 15.
    loadUserData();
}

MySharedData::~MySharedData()
{
    // The listeners are removed first, so no change message reaches this object while it is being
    // taken apart.
    knownPluginList.removeChangeListener (this);
    saveUserData();

    // Without a device manager nothing is stored, and the device set-up saved by an earlier run
    // stays as it was.
    if (deviceManager != nullptr)
    {
        deviceManager->removeChangeListener (this);
        storeDeviceState();
    }
    if (settings != nullptr)
        settings->saveIfNeeded();

    // Deleted only now because storeDeviceState reads from it.
    deviceManager.reset();
}

void MySharedData::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &knownPluginList)
    {
        writePluginList();
    }
    else if (deviceManager != nullptr && source == deviceManager.get())
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        deviceManager->getAudioDeviceSetup (setup);
        // A device that stopped or reports no rate leaves the last known format in place, unlike
        // initAudioDevice, which sets it to 0.
        if (deviceManager->getCurrentAudioDevice() == nullptr || setup.sampleRate <= 0)
            return;
        setDeviceSetup (setup);
    }
}

//==============================================================================
juce::File MySharedData::getSettingsFile()
{
    return settingsDir.getChildFile (getCurrentProductName() + ".settings");
}

juce::File MySharedData::getPluginListFile()
{
    return appDir.getChildFile ("plugins.xml");
}

juce::File MySharedData::getCrashLogFile()
{
    return appDir.getChildFile ("crashLog");
}

void MySharedData::moveFormerSettingsFile()
{
    // The former file has the product name and a bare dot, "Gramo Lux.", in the application
    // folder. When present it replaces the current settings file; once moved it is gone, so later
    // starts skip this step.
    const auto former = appDir.getChildFile (getCurrentProductName() + ".");
    if (former.existsAsFile())
    {
        settingsDir.createDirectory();
        const auto target = getSettingsFile();
        target.deleteFile();
        former.moveFileTo (target);
    }
}

void MySharedData::readPluginList()
{
    const auto file = getPluginListFile();
    if (!file.existsAsFile())
    {
        // Leaves an empty file for a first start; later reads return early at size 0 without
        // touching the list.
        file.create();
        return;
    }
    if (file.getSize() == 0)
        return;

    auto xml = juce::parseXML (file);
    if (xml == nullptr)
    {
        keepBadFile (file, "not XML");
        return;
    }
    knownPluginList.clear();
    // The root's name is accepted in any case and rewritten in capitals, because recreateFromXml
    // compares it exactly. XML with another root leaves the list empty.
    if (xml->getTagName().equalsIgnoreCase ("KNOWNPLUGINS"))
    {
        xml->setTagName ("KNOWNPLUGINS");
        knownPluginList.recreateFromXml (*xml);
    }
}

void MySharedData::writePluginList()
{
    if (auto xml = knownPluginList.createXml())
    {
        const auto file = getPluginListFile();
        file.getParentDirectory().createDirectory();
        // XmlElement::writeTo writes a temporary file and moves it over the old one.
        if (!xml->writeTo (file))
            juce::Logger::writeToLog ("Could not write " + file.getFullPathName());
    }
}

//==============================================================================
juce::String MySharedData::getApplicationName()
{
    return applicationName;
}

juce::String MySharedData::getCurrentProductName()
{
    // "BW Gramo Lux" gives "Gramo Lux". The result names the settings file and the product node; a
    // name without "BW " would give an empty string.
    return getApplicationName().fromFirstOccurrenceOf ("BW ", false, false);
}

juce::String MySharedData::getPlaceholderEmail()
{
    return gl::DeploymentSettings::get ("unregisteredEmail", "unregistered@brindlewick.example");
}

juce::ValueTree MySharedData::getProductNode()
{
    if (!userData.isValid())
        return {};
    // An identifier may not hold spaces, so "Gramo Lux" becomes "GramoLux". The node is created on
    // first use, and since a ValueTree is a handle to shared data, changes made by the caller land
    // in userData.
    const juce::Identifier type (reducedName (getCurrentProductName()));
    auto node = userData.getChildWithName (type);
    if (!node.isValid())
    {
        node = juce::ValueTree (type);
        userData.appendChild (node, nullptr);
    }
    return node;
}

juce::String MySharedData::getEmail()
{
    if (userData.hasProperty ("email"))
        return userData["email"].toString();

    // Falls back to the store's node and copies its address to the root, so that the next call
    // finds it there. The placeholder returned last is not stored.
    auto store = userData.getChildWithName ("CrateMart");
    if (store.hasProperty ("email"))
    {
        const auto email = store["email"].toString();
        userData.setProperty ("email", email, nullptr);
        return email;
    }
    return getPlaceholderEmail();
}

int MySharedData::get_BW_Id() const
{
    // -1 means that no id is known.
    return userData.hasProperty ("id") ? (int)userData["id"] : -1;
}

juce::String MySharedData::getUserName() const
{
    // The first property present wins, even when it is empty; with none of the three the result is
    // an empty string.
    if (userData.hasProperty ("name"))
        return userData["name"].toString();
    if (userData.hasProperty ("user_name"))
        return userData["user_name"].toString();
    return userData.getChildWithName ("CrateMart")["name"].toString();
}

void MySharedData::update_BW_UserData (juce::ValueTree answer)
{
    for (int i = 0; i < answer.getNumProperties(); ++i)
    {
        // Overwrites properties of the same name and keeps the others; the password is left out of
        // the root.
        const auto name = answer.getPropertyName (i);
        if (name.toString() != "password")
            userData.setProperty (name, answer[name], nullptr);
    }
    // Copies are appended because each child still belongs to answer, and a tree node can have
    // only one parent.
    for (const auto& child : answer)
        userData.appendChild (child.createCopy(), nullptr);
}

bool MySharedData::isUserAdmin()
{
    const auto email = getEmail().trim();
    if (email.isEmpty())
        return false;
    // Splits at commas and semicolons: "a; B,,c" gives "a", "B" and "c" after trimming and
    // removing the empty entry. The comparison ignores case, and an empty setting makes nobody an
    // admin.
    auto staff = juce::StringArray::fromTokens (gl::DeploymentSettings::get ("staffEmails"), ",;", "");
    staff.trim();
    staff.removeEmptyStrings();
    for (const auto& s : staff)
        if (s.equalsIgnoreCase (email))
            return true;
    return false;
}

void MySharedData::loadUserData()
{
    const auto file = settingsDir.getChildFile ("user");
    if (!file.existsAsFile())
    {
        file.getParentDirectory().createDirectory();
        file.create();
    }

    juce::ValueTree loaded;
    if (file.getSize() > 0)
    {
        juce::FileInputStream in (file);
        if (in.openedOk())
            loaded = juce::ValueTree::readFromStream (in);
        // A tree that cannot be read and one with a foreign root are treated alike: the file is
        // moved aside and an empty tree is used.
        if (!loaded.isValid() || loaded.getType().toString() != "userData")
        {
            loaded = {};
            keepBadFile (file, "not a user-data file");
        }
    }

    userData = loaded.isValid() ? loaded : juce::ValueTree ("userData");
    // The password is never kept on disk; an old file may still hold one.
    userData.removeProperty ("password", nullptr);

    // storeUserData is a handle to the child inside userData, so whatever is written through it is
    // saved with the rest.
    storeUserData = userData.getChildWithName ("CrateMart");
    if (!storeUserData.isValid())
    {
        storeUserData = juce::ValueTree ("CrateMart");
        userData.appendChild (storeUserData, nullptr);
    }

    // The stored folder is used only if it is absolute and still exists; otherwise the desktop set
    // by the constructor stays. The path is checked first because juce::File expects an absolute
    // one.
    const auto stored = userData["directory"].toString();
    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored) && juce::File (stored).exists())
        directory = juce::File (stored);

    // The float widened to double is about 7.2800002, so comparing the stored value with the
    // double 7.28 finds them unequal.
    getProductNode().setProperty ("version", (double)7.28f, nullptr);
    // Called for its side effect: it copies the store's email to the root when the root has none.
    getEmail();
}

void MySharedData::saveUserData()
{
    // The counter usually runs from system start, not from the start of this program; below 10
    // seconds nothing is saved.
    if (juce::Time::getMillisecondCounter() < 10000)
        return;

    userData.setProperty ("directory", directory.getFullPathName(), nullptr);
    // Puts the store's node back if it was detached from userData or replaced, as it would
    // otherwise be missing from the file.
    if (storeUserData.isValid() && storeUserData.getParent() != userData)
        userData.appendChild (storeUserData, nullptr);
    // Removed again here, since the property may have been set after loading.
    userData.removeProperty ("password", nullptr);

    const auto file = settingsDir.getChildFile ("user");
    file.getParentDirectory().createDirectory();
    // The data goes to a temporary file that replaces the old one only after a complete write, so
    // a failure before that leaves the old file intact. The inner block closes the stream before
    // the replacement.
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (!out.openedOk())
        {
            juce::Logger::writeToLog ("Could not write " + file.getFullPathName());
            return;
        }
        userData.writeToStream (out);
        // Flushing first brings errors of still buffered data into the status checked next.
        out.flush();
        if (out.getStatus().failed())
        {
            juce::Logger::writeToLog ("Could not write " + file.getFullPathName());
            return;
        }
    }
    if (!temp.overwriteTargetFileWithTemporary())
        juce::Logger::writeToLog ("Could not replace " + file.getFullPathName());
}

//==============================================================================
juce::AudioDeviceManager& MySharedData::getDeviceManager()
{
    // Created on first use with this object listening from the start, so later device changes
    // reach changeListenerCallback.
    if (deviceManager == nullptr)
    {
        deviceManager = std::make_unique<juce::AudioDeviceManager>();
        deviceManager->addChangeListener (this);
    }
    return *deviceManager;
}

void MySharedData::initAudioDevice (int, int)
{
    auto& dm = getDeviceManager();
    // The channel arguments are ignored: two inputs and two outputs are requested. An empty or
    // unreadable setting parses to null and skips this attempt; the defaults below are tried
    // whenever no device is open afterwards.
    if (auto xml = juce::parseXML (settings->getValue (deviceSetupKey, {})))
        dm.initialise (2, 2, xml.get(), true, {}, nullptr);
    if (dm.getCurrentAudioDevice() == nullptr)
        dm.initialise (2, 2, nullptr, true, {}, nullptr);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    dm.getAudioDeviceSetup (setup);
    if (dm.getCurrentAudioDevice() == nullptr)
        setup.sampleRate = 0, setup.bufferSize = 0;
    setDeviceSetup (setup);
}

void MySharedData::setDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // The record and the transport are updated together here, so a new format should go through
    // this method to keep them equal.
    deviceSetup = setup;
    transport->setDeviceFormat (setup.sampleRate, setup.bufferSize);
}

void MySharedData::storeDeviceState()
{
    juce::String value;
    // One line without an XML header suits a settings value. If there is no state to describe, the
    // empty text is stored and the next start falls back to the default device.
    if (auto xml = createDeviceStateXml (*deviceManager))
        value = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    settings->setValue (deviceSetupKey, value);
    settings->saveIfNeeded();
}

//==============================================================================
void MySharedData::addToMidiHistory (const juce::MidiMessage& message) noexcept
{
    // Long messages (SysEx) would allocate on copy; only short ones enter the ring.
    if (message.getRawDataSize() > 3)
        return;
    // The index stays between 0 and 19: after slot 19, (19 + 1) % 20 returns to 0 and the oldest
    // message is overwritten. The constructor filled all 20 slots, so the array never grows here.
    const int index = midiHistoryIndex.load (std::memory_order_relaxed);
    midiHistory.getReference (index) = message;
    midiHistoryIndex.store ((index + 1) % midiHistory.size(), std::memory_order_relaxed);
}
