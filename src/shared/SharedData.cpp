#include "SharedData.h"

#include "CrashHandler.h"
#include "DeviceStateXml.h"
#include "JackDevice.h"
#include "PluginCommands.h"
#include "PluginFormats.h"
#include "globals/AtomicFile.h"
#include "globals/BadFile.h"
#include "globals/BinaryTreeReader.h"
#include "globals/DeploymentSettings.h"
#include "globals/XmlReader.h"
#include "online/Downloader.h"
#include "online/OnlineSettings.h"
#include "online/ServiceNumbers.h"
#include "online/ServiceRequest.h"
#include "style/StyleSheetProvider.h"

#include <cstdlib>
#include <map>

namespace
{
constexpr const char* applicationName = "BW Gramo Lux";
constexpr const char* deviceSetupKey = "DEVICESETUP";
/** Deployment setting and environment variable: "1" opens JACK when no device is stored. */
constexpr const char* preferJackKey = "preferJack";
constexpr const char* preferJackVariable = "GRAMOLUX_PREFER_JACK";

/** The settings file's values as juce::PropertiesFile would load them ("val", or the
    single-line text of a child element), or an error when the file must be refused. A
    value that looks like XML must be XML this reader accepts: the properties file parses
    such values again when it saves them. */
struct SettingsValues
{
    std::map<juce::String, juce::String> values;
    juce::String error;
};

SettingsValues readSettingsValues (const juce::File& file)
{
    auto read = gl::XmlReader::parseFile (file, gl::XmlReader::settingsFile);
    if (!read)
        return {{}, read.error};
    if (!read.element->hasTagName ("PROPERTIES"))
        return {{}, "its root is not PROPERTIES"};

    SettingsValues result;
    for (auto* e : read.element->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        const auto value = e->getFirstChildElement() != nullptr
                               ? e->getFirstChildElement()->toString (
                                     juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : e->getStringAttribute ("val");
        if (value.trimStart().startsWithChar ('<') &&
            !gl::XmlReader::parse (value, gl::XmlReader::settingsFile))
            return {{}, "the value of " + name + " is unreadable XML"};
        result.values.insert_or_assign (name, value);
    }
    return result;
}

/** Opens the properties file with the given values. juce::PropertiesFile parses its file
    when it is built, so it is built while the file is moved aside (to a sibling that the
    next start moves back should the program end in between). */
std::unique_ptr<gl::SettingsFile> openSettings (const juce::File& file,
                                                const juce::PropertiesFile::Options& options,
                                                const std::map<juce::String, juce::String>& values)
{
    const auto aside = file.getSiblingFile (file.getFileName() + ".reading");
    const bool movedAside = file.existsAsFile() && file.moveFileTo (aside);
    auto settings = std::make_unique<gl::SettingsFile> (file, options);
    if (movedAside && !aside.moveFileTo (file))
        juce::Logger::writeToLog ("Could not move " + aside.getFullPathName() + " back");

    settings->getAllProperties().clear();
    settings->getAllProperties().addMap (values); // one pass, not a search per key
    settings->setNeedsToBeSaved (false);
    return settings;
}

bool hasContent (const juce::File& file)
{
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
    deviceSetup.sampleRate = 0;
    deviceSetup.bufferSize = 0;

    // 5.
    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);

    // 7.
    gl::addPlatformPluginFormats (formatManager);

    // 8, 9. The settings file, at its explicit place.
    moveFormerSettingsFile();
    const auto settingsFile = getSettingsFile();
    std::map<juce::String, juce::String> settingsValues;
    if (settingsFile.isDirectory())
    {
        gl::keepBadFile (settingsFile, "a folder");
    }
    else if (hasContent (settingsFile))
    {
        auto read = readSettingsValues (settingsFile);
        if (read.error.isNotEmpty())
            gl::keepBadFile (settingsFile, read.error);
        else
            settingsValues = std::move (read.values);
    }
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
    settings = openSettings (settingsFile, options, settingsValues);

    // 10.
    autoUpdater = std::make_unique<AutoUpdater>();

    // 11 to 13. The plug-in list, then the internal effects.
    knownPluginList.addChangeListener (this);
    readPluginList();
    AddNativePlugs (&knownPluginList);

    // 14.
    CrashHandler::install (getCrashLogFile());

    // 15.
    loadUserData();

    // The staff rows of the web service are built only for staff.
    gl::online::setStaffCheck ([this] { return isUserAdmin(); });

    // Temporary files of transfers that a killed process left behind.
    Downloader::removeStaleTemporaries (presetDir);
    Downloader::removeStaleTemporaries (downloadDirectory);
}

MySharedData::~MySharedData()
{
    autoUpdater.reset();
    gl::online::setStaffCheck ({});
    knownPluginList.removeChangeListener (this);
    saveUserData();

    if (deviceManager != nullptr)
    {
        deviceManager->removeChangeListener (this);
        storeDeviceState();
    }
    if (settings != nullptr)
        settings->saveIfChanged();

    deviceManager.reset();
    libraryCreated = nullptr;
    library.reset();
}

void MySharedData::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    gl::pluginCommands::getAll (commands);
}

void MySharedData::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& info)
{
    gl::pluginCommands::getInfo (commandID, info);
}

bool MySharedData::perform (const InvocationInfo& info)
{
    return gl::pluginCommands::perform (info.commandID);
}

AutoUpdater* MySharedData::getAutoUpdater()
{
    if (autoUpdater == nullptr)
        autoUpdater = std::make_unique<AutoUpdater>();
    return autoUpdater.get();
}

LibraryManager* MySharedData::getLibrary()
{
    while (!libraryLock.tryEnter())
        juce::Thread::sleep (100);
    if (library == nullptr)
    {
        library = std::make_unique<LibraryManager>();
        libraryCreated = library.get();
    }
    auto* result = library.get();
    libraryLock.exit();
    return result;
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
        if (deviceManager->getCurrentAudioDevice() == nullptr || setup.sampleRate <= 0)
            return;
        setDeviceSetup (setup);
        if (previewPlayer != nullptr)
            previewPlayer->prepareToPlay (setup.bufferSize, setup.sampleRate);
    }
}

AudioPlayer* MySharedData::getPreviewPlayer()
{
    if (previewPlayer == nullptr)
        previewPlayer = std::make_unique<AudioPlayer>();
    return previewPlayer.get();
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
    // A settings file left aside by a start that ended while opening it.
    const auto aside = getSettingsFile().getSiblingFile (getSettingsFile().getFileName() + ".reading");
    if (aside.existsAsFile() && !getSettingsFile().exists())
        aside.moveFileTo (getSettingsFile());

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
    if (file.isDirectory())
    {
        gl::keepBadFile (file, "a folder");
        return;
    }
    if (!file.existsAsFile())
    {
        file.create();
        return;
    }
    if (file.getSize() == 0)
        return;

    auto read = gl::XmlReader::parseFile (file, gl::XmlReader::listOrState);
    if (!read)
    {
        gl::keepBadFile (file, read.error);
        return;
    }
    knownPluginList.clear();
    if (!read.element->getTagName().equalsIgnoreCase ("KNOWNPLUGINS"))
    {
        gl::keepBadFile (file, "its root is not KNOWNPLUGINS");
        return;
    }
    read.element->setTagName ("KNOWNPLUGINS");
    // Built in one pass (the list's reading is patched into the JUCE build), in the order
    // adding the entries one by one gives.
    knownPluginList.recreateFromXml (*read.element);
}

void MySharedData::writePluginList()
{
    const auto file = getPluginListFile();
    if (file.isDirectory())
        return; // reported when it was read
    if (auto xml = knownPluginList.createXml())
    {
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

    auto store = userData.getChildWithName ("CrateMart");
    if (store.hasProperty ("email"))
    {
        const auto email = store["email"].toString();
        userData.setProperty ("email", email, nullptr);
        return email;
    }
    return getPlaceholderEmail();
}

juce::int64 MySharedData::get_BW_Id() const
{
    if (!userData.hasProperty ("id"))
        return -1;
    return gl::online::serviceId (userData["id"]).value_or (-1);
}

juce::String MySharedData::getUserName() const
{
    if (userData.hasProperty ("name"))
        return userData["name"].toString();
    if (userData.hasProperty ("user_name"))
        return userData["user_name"].toString();
    return userData.getChildWithName ("CrateMart")["name"].toString();
}

bool MySharedData::isSecretName (const juce::String& name, bool bareKeyToo)
{
    const auto n = name.toLowerCase();
    if (n.contains ("password") || n.contains ("passwd") || n.contains ("token") || n.contains ("secret"))
        return true;
    return n == "key" ? bareKeyToo : n.contains ("key");
}

namespace
{
/** Removes the secret-like properties of tree and of its children, the bare "key" (a musical
    key in clip rows) kept below the root. */
void removeSecrets (juce::ValueTree tree, bool root)
{
    for (int i = tree.getNumProperties(); --i >= 0;)
        if (const auto name = tree.getPropertyName (i); MySharedData::isSecretName (name.toString(), root))
            tree.removeProperty (name, nullptr);
    for (auto child : tree)
        removeSecrets (child, false);
}
} // namespace

void MySharedData::update_BW_UserData (juce::ValueTree answer)
{
    for (int i = 0; i < answer.getNumProperties(); ++i)
    {
        const auto name = answer.getPropertyName (i);
        if (!isSecretName (name.toString(), true))
            userData.setProperty (name, answer[name], nullptr);
    }
    for (const auto& child : answer)
    {
        auto copy = child.createCopy();
        removeSecrets (copy, false);
        userData.appendChild (copy, nullptr);
    }
}

void MySharedData::emptyAccount()
{
    if (storeUserData.getParent() != userData)
        userData.appendChild (storeUserData, nullptr);
    const auto product = getProductNode();

    for (int i = userData.getNumChildren(); --i >= 0;)
    {
        const auto child = userData.getChild (i);
        if (child != storeUserData && child != product)
            userData.removeChild (i, nullptr);
    }
    storeUserData.removeAllChildren (nullptr);
    storeUserData.removeAllProperties (nullptr);
    userData.removeAllProperties (nullptr);
}

bool MySharedData::isUserAdmin()
{
    const auto email = getEmail().trim();
    if (email.isEmpty())
        return false;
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
    if (file.isDirectory())
    {
        gl::keepBadFile (file, "a folder");
    }
    else if (file.getSize() > 0)
    {
        auto read = gl::BinaryTreeReader::readFile (file);
        if (read && read.tree.getType().toString() == "userData")
            loaded = read.tree;
        else
            gl::keepBadFile (file, read ? juce::String ("its root is not userData") : read.error);
    }

    userData = loaded.isValid() ? loaded : juce::ValueTree ("userData");
    // Passwords and other secrets are never kept on disk; an old file may still hold one.
    removeSecrets (userData, true);

    storeUserData = userData.getChildWithName ("CrateMart");
    if (!storeUserData.isValid())
    {
        storeUserData = juce::ValueTree ("CrateMart");
        userData.appendChild (storeUserData, nullptr);
    }

    const auto stored = userData["directory"].toString();
    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored) && juce::File (stored).exists())
        directory = juce::File (stored);

    getProductNode().setProperty ("version", (double)7.28f, nullptr);
    getEmail();
}

void MySharedData::saveUserData()
{
    if (juce::Time::getMillisecondCounter() < 10000)
        return;

    userData.setProperty ("directory", directory.getFullPathName(), nullptr);
    if (storeUserData.isValid() && storeUserData.getParent() != userData)
        userData.appendChild (storeUserData, nullptr);
    removeSecrets (userData, true);

    const auto file = settingsDir.getChildFile ("user");
    if (file.isDirectory())
        return; // reported when it was read
    juce::MemoryOutputStream out;
    userData.writeToStream (out);
    if (!gl::writeAtomically (file, out.getMemoryBlock()))
        juce::Logger::writeToLog ("Could not write " + file.getFullPathName());
}

//==============================================================================
juce::AudioDeviceManager& MySharedData::getDeviceManager()
{
    if (deviceManager == nullptr)
    {
        deviceManager = std::make_unique<gl::DeviceManager>();
        deviceManager->addChangeListener (this);
    }
    return *deviceManager;
}

void MySharedData::initAudioDevice (int, int)
{
    auto& dm = getDeviceManager();
    const auto stored = settings->getValue (deviceSetupKey, {});
    if (stored.isNotEmpty())
        if (auto read = gl::XmlReader::parse (stored, gl::XmlReader::settingsFile))
            dm.initialise (2, 2, read.element.get(), true, {}, nullptr);
    if (dm.getCurrentAudioDevice() == nullptr)
    {
        // JACK names the sound card's client "system", which no other device type lists.
        const juce::String preferred = stored.isEmpty() && prefersJack() ? "system" : "";
        dm.initialise (2, 2, nullptr, true, preferred, nullptr);
    }

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    dm.getAudioDeviceSetup (setup);
    if (dm.getCurrentAudioDevice() == nullptr)
        setup.sampleRate = 0, setup.bufferSize = 0;
    setDeviceSetup (setup);
}

bool MySharedData::prefersJack()
{
    const char* fromEnvironment = std::getenv (preferJackVariable);
    const juce::String value = fromEnvironment != nullptr ? juce::String (fromEnvironment)
                                                          : gl::DeploymentSettings::get (preferJackKey);
    return value.trim() == "1";
}

void MySharedData::setDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    deviceSetup = setup;
    transport->setDeviceFormat (setup.sampleRate, setup.bufferSize);
}

void MySharedData::storeDeviceState()
{
    juce::String value;
    if (auto xml = createDeviceStateXml (*deviceManager))
        value = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    settings->setValue (deviceSetupKey, value);
    settings->saveIfChanged();
}

//==============================================================================
void MySharedData::addToMidiHistory (const juce::MidiMessage& message) noexcept
{
    // Long messages (SysEx) would allocate on copy; only short ones enter the ring.
    if (message.getRawDataSize() > 3)
        return;
    const int index = midiHistoryIndex.load (std::memory_order_relaxed);
    midiHistory.getReference (index) = message;
    midiHistoryIndex.store ((index + 1) % midiHistory.size(), std::memory_order_relaxed);

    const auto size = message.getRawDataSize();
    const auto* bytes = message.getRawData();
    auto word = (juce::uint32)size << 24;
    for (int i = 0; i < size; ++i)
        word |= (juce::uint32)bytes[i] << (8 * i);
    if (size > 0)
        newestMidi.store (word, std::memory_order_release);
}

juce::MidiMessage MySharedData::unpackMidiWord (juce::uint32 word)
{
    const juce::uint8 bytes[3] = {(juce::uint8) (word & 0xff), (juce::uint8) ((word >> 8) & 0xff),
                                  (juce::uint8) ((word >> 16) & 0xff)};
    const int size = juce::jlimit (1, 3, (int)(word >> 24));
    return juce::MidiMessage (bytes, size);
}
