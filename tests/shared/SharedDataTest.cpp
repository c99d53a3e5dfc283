/*
 * Takes the shared application state through whole lifetimes: a test lays out files, a
 * juce::SharedResourcePointer creates the state, the test works on it, and the state is destroyed
 * when the last pointer leaves its scope. The inner blocks therefore mark a start and a shutdown,
 * and file checks placed after them see what the shutdown left. Work that is finished on the
 * message thread, such as writing the plug-in list, needs the test to run the message loop. Tests
 * that loop over start-up files clear the application folder again for each case, since the
 * fixture does so just once per test.
 */
#include "shared/SharedData.h"
#include "globals/BadFile.h"
#include "globals/BinaryTreeReader.h"
#include "globals/DeploymentSettings.h"
#include "online/API_Adaptor.h"
#include "online/OnlineSettings.h"
#include "online/ServiceRequest.h"
#include "support/ChildProcess.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/PurchaseOutcome.h"
#include "support/TestWebServer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{
juce::File userFile()
{
    return settingsDir.getChildFile ("user");
}

/** Every test starts from empty application folders. */
class SharedDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appDir.deleteRecursively();
        gl::DeploymentSettings::reset();
        ASSERT_GT (juce::Time::getMillisecondCounter(), 10000u) << "saving needs ten seconds of uptime";
    }

    // Searches the subfolders as well, because a copy set aside lies next to its original, which
    // may be in the settings folder or directly in the application folder.
    static juce::Array<juce::File> badFiles()
    {
        return appDir.findChildFiles (juce::File::findFiles, true, "*.bad");
    }
};
} // namespace

TEST_F (SharedDataTest, TwoLifetimesKeepPluginListAndUserData)
{
    juce::String listXml;
    {
        juce::SharedResourcePointer<MySharedData> shared;
        EXPECT_EQ (MySharedData::getPluginListFile().getSize(), 0) << "created empty on a first start";
        shared->userData.setProperty ("name", "Ada", nullptr);
        shared->getProductNode().setProperty ("UISeedColor", "ff112233", nullptr);
        // The list is written from the message loop and not during construction, so the loop has
        // to run before the text can be read.
        gltest::runMessageLoopUntil ([] { return MySharedData::getPluginListFile().getSize() > 0; });
        listXml = MySharedData::getPluginListFile().loadFileAsString();
        // With no external plug-in listed, these 20 entries are the program's own. Other tests
        // build on this number: one external entry makes 21.
        EXPECT_EQ (shared->knownPluginList.getNumTypes(), 20);
    }
    EXPECT_TRUE (listXml.contains ("KNOWNPLUGINS"));
    EXPECT_TRUE (listXml.contains ("Graphic Equalizer"));
    EXPECT_TRUE (userFile().getSize() > 0);

    {
        juce::SharedResourcePointer<MySharedData> shared;
        // The 20 entries from the file and the 20 built-in ones merge. If they were added without
        // a comparison, the count would be 40.
        EXPECT_EQ (shared->knownPluginList.getNumTypes(), 20) << "read back, refreshed in place";
        EXPECT_EQ (shared->getUserName(), "Ada");
        EXPECT_EQ (shared->getProductNode()["UISeedColor"].toString(), "ff112233");
        // The version went through float. 7.28f widened to double is not the double 7.28, so the
        // expected value has to take the same way.
        EXPECT_DOUBLE_EQ ((double)shared->getProductNode()["version"], (double)7.28f);
        EXPECT_TRUE (shared->userData.getChildWithName ("CrateMart").isValid());
        EXPECT_EQ (shared->userData["directory"].toString(), shared->directory.getFullPathName());
    }
    EXPECT_TRUE (badFiles().isEmpty());
}

TEST_F (SharedDataTest, AUserDataSaveOverTheFileSizeLimitKeepsTheOldFile)
{
    juce::SharedResourcePointer<MySharedData> shared;
    shared->userData.setProperty ("name", "Ada", nullptr);
    shared->saveUserData();
    juce::MemoryBlock old;
    ASSERT_TRUE (userFile().loadFileAsData (old));

    // Five characters repeated 4000 times give 20000 bytes, well over the limit of 4096, while the
    // first save fits under it.
    shared->userData.setProperty ("headline", juce::String::repeatedString ("long ", 4000), nullptr);
    gltest::MessageRecorder messages;
    {
        // This limit applies to the test process itself, so the block confines it to the one save
        // that is meant to fail.
        const gltest::ScopedFileSizeLimit limit (4096);
        shared->saveUserData();
    }
    juce::MemoryBlock now;
    userFile().loadFileAsData (now);
    EXPECT_EQ (now, old);
    EXPECT_EQ (messages.get(), juce::StringArray ("Could not save user"));
    // The pattern matches names that begin with a dot, so the ordinary files in the settings
    // folder do not count.
    EXPECT_TRUE (settingsDir.findChildFiles (juce::File::findFiles, false, ".*").isEmpty())
        << "no temporary file stays";
}

TEST_F (SharedDataTest, UpdateCheckerIsMadeAtStartAndRemadeOnlyWhenTheFieldIsEmpty)
{
    juce::SharedResourcePointer<MySharedData> shared;
    auto* made = shared->autoUpdater.get();
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (shared->getAutoUpdater(), made);
    // From here on made may dangle, and a new object could even get the same address. The new
    // pointer is therefore compared with the field and not with made.
    shared->autoUpdater.reset();
    auto* remade = shared->getAutoUpdater();
    ASSERT_NE (remade, nullptr);
    EXPECT_EQ (shared->autoUpdater.get(), remade);
    EXPECT_EQ (shared->getAutoUpdater(), remade);
}

TEST_F (SharedDataTest, LibraryIsMadeOnceFromAnyThreadAndWrittenAtShutDown)
{
    {
        juce::SharedResourcePointer<MySharedData> shared;
        // This query must not create the library. A null result also shows that the start has not
        // built one, so the calls below really compete for the first creation.
        EXPECT_EQ (shared->getLibraryIfCreated(), nullptr);
        std::atomic<LibraryManager*> fromWorkers[2]{};
        std::thread a ([&] { fromWorkers[0] = shared->getLibrary(); });
        std::thread b ([&] { fromWorkers[1] = shared->getLibrary(); });
        // Asks before joining the workers, so three threads can meet in the first call. Whichever
        // comes first, the others must receive the same object.
        auto* library = shared->getLibrary();
        a.join();
        b.join();
        EXPECT_EQ (fromWorkers[0].load(), library);
        EXPECT_EQ (fromWorkers[1].load(), library);
        // Waits until loading has finished, so the sample is added to a loaded library. The
        // message loop has to run meanwhile.
        ASSERT_TRUE (gltest::runMessageLoopUntil ([library] { return library->isLoaded(); }));
        juce::ValueTree item ("Sample");
        item.setProperty ("path", "/kept.wav", nullptr);
        library->samples.appendChild (item, nullptr);
    }
    // Nothing above saves the library explicitly. The file is read after the state is gone, so the
    // sample can be there just because the shutdown wrote it.
    const auto samples = gl::BinaryTreeReader::readFile (libraryDir.getChildFile ("Samples")).tree;
    ASSERT_EQ (samples.getNumChildren(), 1);
    EXPECT_EQ (samples.getChild (0)["path"].toString(), "/kept.wav");
}

TEST_F (SharedDataTest, UnreadableFilesGiveDefaultsAndAreKeptAside)
{
    ASSERT_TRUE (settingsDir.createDirectory());
    ASSERT_TRUE (userFile().replaceWithText ("this is not a value tree \x01\x02\x03"));
    // Cut off inside a tag, so it cannot be parsed as XML. The other two files hold plain text
    // where a binary tree and XML are expected.
    ASSERT_TRUE (MySharedData::getPluginListFile().replaceWithText ("<KNOWNPLUGINS><PLUGIN"));
    ASSERT_TRUE (MySharedData::getSettingsFile().replaceWithText ("garbage"));
    {
        juce::SharedResourcePointer<MySharedData> shared;
        EXPECT_EQ (shared->userData.getType().toString(), "userData");
        EXPECT_EQ (shared->getUserName(), "");
        // An id of -1 stands for no account; emptying the account gives the same value.
        EXPECT_EQ (shared->get_BW_Id(), -1);
        EXPECT_EQ (shared->knownPluginList.getNumTypes(), 20);
    }
    // The ending is added to the whole file name, so plugins.xml becomes plugins.xml.bad and keeps
    // its own extension.
    for (auto name : {"Settings/user.bad", "plugins.xml.bad", "Settings/Gramo Lux.settings.bad"})
        EXPECT_TRUE (appDir.getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (appDir.getChildFile ("Settings/user.bad").loadFileAsString().startsWith ("this is not"));
}

TEST_F (SharedDataTest, FormerSettingsFileIsMovedAndRead)
{
    ASSERT_TRUE (appDir.createDirectory());
    // The former file lies directly in the application folder, and its name ends in a dot without
    // an extension. The start has to move it away and still read its values in the same run.
    const auto former = appDir.getChildFile ("Gramo Lux.");
    ASSERT_TRUE (former.replaceWithText (
        R"(<?xml version="1.0"?><PROPERTIES><VALUE name="DEVICESETUP" val=""/><VALUE name="x" val="7"/></PROPERTIES>)"));
    juce::SharedResourcePointer<MySharedData> shared;
    EXPECT_FALSE (former.exists());
    EXPECT_EQ (shared->settings->getIntValue ("x"), 7);
}

// Runs two lifetimes over the same file. The root tag is compared without regard to case, so the
// lower-case root brings in its entry and gives 20 + 1 = 21. A root with another name brings in
// nothing, and the built-in 20 remain.
TEST_F (SharedDataTest, ForeignPluginListRootClearsTheList)
{
    ASSERT_TRUE (appDir.createDirectory());
    ASSERT_TRUE (MySharedData::getPluginListFile().replaceWithText (
        "<knownplugins><PLUGIN name=\"Ext\" format=\"VST3\" category=\"Fx\" manufacturer=\"M\" version=\"1\" "
        "file=\"/x/Ext.vst3\" uniqueId=\"1234abcd\" isInstrument=\"0\" numInputs=\"2\" numOutputs=\"2\" "
        "isShell=\"0\" hasARAExtension=\"0\" uid=\"1234abcd\"/></knownplugins>"));
    {
        juce::SharedResourcePointer<MySharedData> shared;
        EXPECT_EQ (shared->knownPluginList.getNumTypes(), 21) << "lower-case root accepted";
    }
    // Replaced between the two lifetimes, because the list is read when the state is created.
    ASSERT_TRUE (MySharedData::getPluginListFile().replaceWithText ("<OTHER/>"));
    juce::SharedResourcePointer<MySharedData> shared;
    EXPECT_EQ (shared->knownPluginList.getNumTypes(), 20);
}

namespace
{
// Joins the text without escaping, so the arguments must be free of XML special characters. Mind
// the names: uid fills the attribute uniqueId, and deprecatedUid fills the attribute uid. JUCE
// reads both as hexadecimal, so "a1" becomes 161.
juce::String pluginXml (const juce::String& name, const juce::String& file, const juce::String& uid,
                        const juce::String& maker = "M", const juce::String& deprecatedUid = "1")
{
    return "<PLUGIN name=\"" + name + "\" format=\"VST3\" category=\"Fx\" manufacturer=\"" + maker +
           "\" version=\"1\" file=\"" + file + "\" uniqueId=\"" + uid +
           "\" isInstrument=\"0\" numInputs=\"2\" numOutputs=\"2\" uid=\"" + deprecatedUid + "\"/>";
}

/** What a start writes back for the file text when the list is built one entry at a time. */
juce::String listWrittenEntryByEntry (const juce::String& text)
{
    juce::KnownPluginList list;
    const auto xml = juce::parseXML (text);
    for (auto* e : xml->getChildIterator())
    {
        juce::PluginDescription d;
        if (e->hasTagName ("BLACKLISTED"))
            list.addToBlacklist (e->getStringAttribute ("id"));
        else if (d.loadFromXml (*e))
            list.addType (d);
    }
    // The native entries come last, so they overwrite stored entries of the same identity. In the
    // opposite order, old text from the file would win over the program's own data.
    AddNativePlugs (&list);
    return list.createXml()->toString();
}
} // namespace

TEST_F (SharedDataTest, StartWritesThePluginListAsEntryByEntryReading)
{
    const auto a = pluginXml ("A", "/v/A.vst3", "a1"), b = pluginXml ("B", "/v/B.vst3", "b2");
    const auto c = pluginXml ("C", "/v/C.vst3", "c3");
    struct Case
    {
        const char* name;
        juce::String text;
    };
    // Entries are the same when file and ids agree. A2 shares /v/A.vst3 and a1 with A and replaces
    // it, leaving A2, B and C; a1 and a9 on one file remain two entries. The stored Delay entry
    // has an outdated maker, which the native entry has to replace without moving it.
    const Case cases[] = {
        {"external entries and blacklisted files",
         "<KNOWNPLUGINS>" + a + b + c +
             "<BLACKLISTED id=\"/v/X.vst3\"/><BLACKLISTED id=\"/v/Y.vst3\"/></KNOWNPLUGINS>"},
        {"a repeated entry replaces the first in its place",
         "<KNOWNPLUGINS>" + a + b + pluginXml ("A2", "/v/A.vst3", "a1", "N") + c + "</KNOWNPLUGINS>"},
        {"same file, other id: two entries",
         "<KNOWNPLUGINS>" + a + pluginXml ("A", "/v/A.vst3", "a9") + "</KNOWNPLUGINS>"},
        {"stored internal entries refreshed in place",
         "<KNOWNPLUGINS>" + b + pluginXml ("Delay", "Delay", "4", "Old Maker", "0") + a + "</KNOWNPLUGINS>"},
        {"other elements ignored", "<KNOWNPLUGINS><OTHER/>" + a + "<PLUGINS/></KNOWNPLUGINS>"},
        {"no entries", "<KNOWNPLUGINS/>"},
    };
    for (const auto& item : cases)
    {
        appDir.deleteRecursively();
        ASSERT_TRUE (appDir.createDirectory());
        // The file has to be in place before shared is created below. As shared lives inside the
        // loop body, each case gets a start of its own.
        ASSERT_TRUE (MySharedData::getPluginListFile().replaceWithText (item.text));
        const auto expected = listWrittenEntryByEntry (item.text);
        juce::SharedResourcePointer<MySharedData> shared;
        // Waits for the exact text. Waiting for a non-empty file would end at once, as the test
        // has just filled it.
        EXPECT_TRUE (gltest::runMessageLoopUntil (
            [&] { return MySharedData::getPluginListFile().loadFileAsString() == expected; }))
            << item.name << "\n"
            << MySharedData::getPluginListFile().loadFileAsString() << "\nexpected\n"
            << expected;
    }
}

TEST_F (SharedDataTest, UserDataOperations)
{
    juce::SharedResourcePointer<MySharedData> shared;
    EXPECT_EQ (shared->getEmail(), MySharedData::getPlaceholderEmail());

    shared->storeUserData.setProperty ("email", "Shop@Example.com", nullptr);
    shared->storeUserData.setProperty ("name", "shopper", nullptr);
    EXPECT_EQ (shared->getEmail(), "Shop@Example.com");
    EXPECT_EQ (shared->userData["email"].toString(), "Shop@Example.com") << "copied into the root";
    EXPECT_EQ (shared->getUserName(), "shopper");

    // The id is new, the name competes with the store account's "shopper", and the password must
    // not be taken over.
    juce::ValueTree answer ("response");
    answer.setProperty ("id", 42, nullptr);
    answer.setProperty ("name", "Ada", nullptr);
    answer.setProperty ("password", "secret", nullptr);
    answer.appendChild (juce::ValueTree ("profile"), nullptr);
    // Applies the same answer twice. Properties are overwritten, so id and name stay single, while
    // the profile child is appended each time and ends up there twice.
    shared->update_BW_UserData (answer);
    shared->update_BW_UserData (answer);
    EXPECT_EQ (shared->get_BW_Id(), 42);
    EXPECT_EQ (shared->getUserName(), "Ada");
    EXPECT_FALSE (shared->userData.hasProperty ("password"));
    int profiles = 0;
    for (const auto& c : shared->userData)
        profiles += c.hasType ("profile") ? 1 : 0;
    EXPECT_EQ (profiles, 2) << "children accumulate";

    struct Case
    {
        const char* staff;
        bool admin;
    };
    const Case cases[] = {{"", false},
                          {"shop@example.com", true},
                          {"other@x.y, SHOP@EXAMPLE.COM", true},
                          {"example.com", false},
                          {"shop@example.co", false}};
    for (const auto& c : cases)
    {
        gl::DeploymentSettings::set ("staffEmails", c.staff);
        EXPECT_EQ (shared->isUserAdmin(), c.admin) << "staff list '" << c.staff << "'";
        EXPECT_EQ (gl::online::isStaffUser(), c.admin) << "the web client's staff check, '" << c.staff << "'";
    }
}

TEST_F (SharedDataTest, PasswordInAnOldFileIsDropped)
{
    ASSERT_TRUE (settingsDir.createDirectory());
    juce::ValueTree old ("userData");
    old.setProperty ("email", "a@b.c", nullptr);
    old.setProperty ("password", "hunter2", nullptr);
    old.setProperty ("directory", "/no/such/folder", nullptr);
    {
        // The block closes the stream, so the file is complete before the state reads it.
        juce::FileOutputStream out (userFile());
        old.writeToStream (out);
    }
    {
        juce::SharedResourcePointer<MySharedData> shared;
        EXPECT_FALSE (shared->userData.hasProperty ("password"));
        // The stored folder does not exist, so the desktop takes its place.
        EXPECT_EQ (shared->directory, juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
    }
    // Looks at the file after the shutdown, because dropping the password from memory alone would
    // leave the old text on disk.
    EXPECT_FALSE (userFile().loadFileAsString().contains ("hunter2"));
}

TEST_F (SharedDataTest, CrashWritesABacktraceAndEndsTheProcess)
{
    struct Case
    {
        juce::StringArray command;
        const char* name;
    };
    // The crash has to happen in a helper process, since it ends the process it happens in. Stack
    // overflow is a case of its own: a signal handler cannot run on the exhausted stack and needs
    // another one.
    const Case cases[] = {
        {{GL_CRASH_HELPER}, "SIGSEGV raised"},
        {{GL_CRASH_HELPER, "overflow"}, "stack overflow"},
    };

    for (const auto& c : cases)
    {
        appDir.deleteRecursively();
        ASSERT_TRUE (appDir.createDirectory());
        // An earlier log is laid down first, to show that a new crash replaces the text and does
        // not append to it.
        ASSERT_TRUE (MySharedData::getCrashLogFile().replaceWithText ("an older log"));
        juce::ChildProcess child;
        // With stream flags of 0 the child's output is not captured, so there is no pipe to drain
        // while waiting.
        ASSERT_TRUE (child.start (c.command, 0)) << c.name;
        ASSERT_TRUE (child.waitForProcessToFinish (30000)) << c.name;

        const auto log = MySharedData::getCrashLogFile().loadFileAsString();
        EXPECT_FALSE (log.contains ("an older log")) << c.name;
        EXPECT_TRUE (log.contains ("\r\n")) << c.name;
        // The line break separates lines and does not follow the last one.
        EXPECT_FALSE (log.endsWith ("\n")) << c.name;
        EXPECT_TRUE (log.contains ("gl_crash_helper")) << c.name << ": " << log;
        EXPECT_FALSE (userFile().existsAsFile() && userFile().getSize() > 0)
            << c.name << ": nothing saved after a crash";
    }
}

TEST_F (SharedDataTest, PositionRecordAndMidiHistory)
{
    juce::SharedResourcePointer<MySharedData> shared;
    auto info = shared->readPositionInfo();
    EXPECT_EQ (info.bpm, 120.0);
    EXPECT_EQ (info.timeSigNumerator, 4);
    info.ppqPosition = 12.5;
    shared->writePositionInfo (info);
    EXPECT_EQ (shared->readPositionInfo().ppqPosition, 12.5);

    ASSERT_EQ (shared->midiHistory.size(), 20);
    // Sends 21 messages into 20 slots. Values 0 to 19 fill slots 0 to 19, then value 20 wraps
    // round and overwrites slot 0, which leaves the index at 1.
    for (int i = 0; i < 21; ++i)
        shared->addToMidiHistory (juce::MidiMessage::controllerEvent (1, 7, i));
    EXPECT_EQ (shared->midiHistoryIndex.load(), 1);
    EXPECT_EQ (shared->midiHistory[0].getControllerValue(), 20);
}

TEST_F (SharedDataTest, TheNewestMidiWordHoldsTheLastShortMessageWhole)
{
    juce::SharedResourcePointer<MySharedData> shared;
    struct Case
    {
        juce::MidiMessage message;
        const char* name;
    };
    // In hexadecimal the messages are 92 40 64, cf 7f, f8 and e0 00 00. The last one shows that
    // zero data bytes at the end still count towards the length.
    const Case cases[] = {
        {juce::MidiMessage::noteOn (3, 64, (juce::uint8)100), "three bytes"},
        {juce::MidiMessage::programChange (16, 127), "two bytes"},
        {juce::MidiMessage::midiClock(), "one byte"},
        {juce::MidiMessage::pitchWheel (1, 0), "zero data bytes of three"},
    };
    for (const auto& c : cases)
    {
        shared->addToMidiHistory (c.message);
        const auto word = shared->getNewestMidiWord();
        // A stored message must never give the word 0, not even when its data bytes are zero.
        ASSERT_NE (word, 0u) << c.name;
        const auto back = MySharedData::unpackMidiWord (word);
        ASSERT_EQ (back.getRawDataSize(), c.message.getRawDataSize()) << c.name;
        EXPECT_EQ (memcmp (back.getRawData(), c.message.getRawData(), (size_t)back.getRawDataSize()), 0)
            << c.name;
        EXPECT_EQ (back.getDescription(), c.message.getDescription()) << c.name;
    }

    // createSysExMessage puts f0 before and f7 after these four bytes. The result has six bytes,
    // twice the length of the longest short message.
    const juce::uint8 sysex[] = {0x7e, 0x7f, 0x06, 0x01};
    const auto before = shared->getNewestMidiWord();
    shared->addToMidiHistory (juce::MidiMessage::createSysExMessage (sysex, 4));
    EXPECT_EQ (shared->getNewestMidiWord(), before) << "a long message enters neither the ring nor the word";
}

// Writes on one side and reads on the other, in both directions: the device format goes from the
// shared state to the transport, and the position goes back. With a second copy of the data on
// either side, one of the two reads would show an old value.
TEST_F (SharedDataTest, DeviceFormatAndPositionAreTheTransportsTheDspBlocksRead)
{
    juce::SharedResourcePointer<MySharedData> shared;
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.sampleRate = 96000.0;
    setup.bufferSize = 128;
    shared->setDeviceSetup (setup);
    EXPECT_EQ (transport->getSampleRate(), 96000.0);
    EXPECT_EQ (transport->getBlockSize(), 128);

    auto info = transport->readPositionInfo();
    info.ppqPosition = 3.25;
    transport->writePositionInfo (info);
    EXPECT_EQ (shared->readPositionInfo().ppqPosition, 3.25);
}

TEST_F (SharedDataTest, EmptiedAccountKeepsTheStoreAccountThatTheNextPurchaseFills)
{
    gltest::TestWebServer server;
    server.reply ("/presets/purchase/", {200, R"({"balance": 12.1})"});
    gl::DeploymentSettings::set (gl::online::settingKeys::webService, server.baseUrl());
    API_Adaptor::uploadingCrash = true;

    juce::SharedResourcePointer<MySharedData> shared;
    gltest::MessageRecorder messages;

    struct BalanceListener : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& key) override
        {
            heard += key == juce::Identifier ("balance") ? 1 : 0;
        }
        int heard = 0;
    } listener;
    // A juce::ValueTree is a handle to shared data, so this copy refers to the same tree as the
    // state's member. The listener hears the purchase just when the balance is set on that very
    // tree, not on a replacement.
    auto store = shared->storeUserData;
    store.addListener (&listener);

    // A logged-in account with a store balance, a web answer's own "CrateMart" child and an
    // editor size.
    auto& user = shared->userData;
    juce::ValueTree answer ("response");
    answer.setProperty ("id", 42, nullptr);
    answer.setProperty ("email", "dj@example.com", nullptr);
    // This child has the same type as the store account's tree, so emptying the account has to
    // tell the two apart by identity.
    answer.appendChild (juce::ValueTree ("CrateMart"), nullptr);
    answer.appendChild (juce::ValueTree ("profile"), nullptr);
    shared->update_BW_UserData (answer);
    store.setProperty ("balance", 3.0, nullptr);
    store.appendChild (juce::ValueTree ("order"), nullptr);
    user.appendChild (juce::ValueTree ("Looper"), nullptr);
    shared->getProductNode().setProperty ("UISeedColor", "ff112233", nullptr);

    shared->emptyAccount();
    EXPECT_EQ (user.getNumProperties(), 0);
    // The two that remain are the store account and the product node. The answer's children and
    // the editor size are gone.
    ASSERT_EQ (user.getNumChildren(), 2);
    // Comparing two ValueTree objects tests whether they share one tree, not whether their
    // contents are equal.
    EXPECT_EQ (user.getChildWithName ("CrateMart"), store) << "still the store-account handle's tree";
    EXPECT_EQ (store.getNumProperties() + store.getNumChildren(), 0);
    EXPECT_EQ ((double)shared->getProductNode()["version"], (double)7.28f);
    EXPECT_EQ (shared->get_BW_Id(), -1);

    // Setting up and emptying the account changed the balance as well. Counting restarts here, so
    // the 1 below belongs to the purchase alone.
    listener.heard = 0;
    user.setProperty ("id", 42, nullptr);
    // Hands the client the same tree and not a copy, so the purchase changes the state under test.
    API_Adaptor::userData = user;
    API_Adaptor client;
    EXPECT_TRUE (gltest::purchaseOutcome ([&] (auto done) { client.purchase_preset (7, done); }));
    EXPECT_EQ (messages.get(), juce::StringArray ("Purchase Complete!"));
    EXPECT_EQ (listener.heard, 1) << "the store account's listener hears the new balance";
    // The balance passed through float: 12.1f widened to double differs from the double 12.1.
    EXPECT_EQ ((double)store["balance"], (double)12.1f);

    shared->saveUserData();
    juce::FileInputStream in (userFile());
    const auto saved = juce::ValueTree::readFromStream (in);
    int storeAccounts = 0;
    for (const auto& child : saved)
        storeAccounts += child.hasType ("CrateMart") ? 1 : 0;
    EXPECT_EQ (storeAccounts, 1);
    EXPECT_EQ ((double)saved.getChildWithName ("CrateMart")["balance"], (double)12.1f);
    EXPECT_EQ ((double)saved.getChildWithName ("GramoLux")["version"], (double)7.28f);

    store.removeListener (&listener);
    // This member is static and outlives the test. Without a fresh tree, later tests would start
    // with this account.
    API_Adaptor::userData = juce::ValueTree ("userData");
}

TEST_F (SharedDataTest, HostileStartUpFilesGiveDefaultsAMessageAndAByteIdenticalCopy)
{
    // Puts n opening strings before n closing ones: nested ("<a>", "</a>", 2) gives
    // <a><a></a></a>. The depth grows with n while the text stays well-formed.
    const auto nested = [] (const std::string& open, const std::string& close, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += open;
        for (int i = 0; i < n; ++i)
            s += close;
        return s;
    };
    // Takes the length from the stream, because the binary form contains zero bytes that would end
    // a plain C string early.
    const auto userStream = [] (const juce::ValueTree& t)
    {
        juce::MemoryOutputStream out;
        t.writeToStream (out);
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    };
    juce::ValueTree user ("userData");
    user.setProperty ("name", "Ada", nullptr);
    user.appendChild (juce::ValueTree ("CrateMart"), nullptr);
    const auto validUser = userStream (user);
    std::string deepUser = "userData";
    deepUser += '\0';
    deepUser += '\0';
    // The literal is split because c is a hexadecimal digit and would otherwise become part of the
    // escape before it. The length 5 keeps the zero bytes inside the string.
    for (int i = 0; i < 100000; ++i)
        deepUser += std::string ("\x01\x01"
                                 "c\0\0",
                                 5);
    deepUser += '\0';

    const auto settingsFile = MySharedData::getSettingsFile(), pluginFile = MySharedData::getPluginListFile();
    const std::string validSettings = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                      "\n<PROPERTIES>\n  <VALUE name=\"x\" val=\"7\"/>\n</PROPERTIES>\n";
    const std::string validPlugins = "<KNOWNPLUGINS/>";

    struct Case
    {
        const char* name;
        juce::File file;
        std::string bytes;
    };
    const Case cases[] = {
        {"settings: parser hang", settingsFile, "<?\?><PROPERTIES><?\?>="},
        {"settings: 100000 levels", settingsFile,
         "<PROPERTIES>" + nested ("<a>", "</a>", 100000) + "</PROPERTIES>"},
        {"settings: invalid UTF-8", settingsFile, "<F t=\"\xff"},
        {"settings: a value that would hang on save", settingsFile,
         "<PROPERTIES><VALUE name=\"x\" val=\"&lt;??&gt;&lt;r&gt;&lt;??&gt;=\"/></PROPERTIES>"},
        {"settings: over 1 MB", settingsFile, "<PROPERTIES>" + std::string (1 << 20, ' ') + "</PROPERTIES>"},
        {"plugins.xml: parser hang", pluginFile, "<?\?><r><?\?>="},
        {"plugins.xml: wrong root", pluginFile, "<OTHER/>"},
        {"plugins.xml: 30000 levels", pluginFile, nested ("<KNOWNPLUGINS>", "</KNOWNPLUGINS>", 30000)},
        {"user: an array of 2^31 elements", userFile(),
         std::string ("userData\0\x01\x01p\0\x01\x02\x07\x04\xff\xff\xff\x7f", 21)},
        {"user: 100000 nested children", userFile(), deepUser},
        {"user: truncated", userFile(), validUser.substr (0, validUser.size() - 3)},
        {"user: wrong root", userFile(), userStream (juce::ValueTree ("other"))},
    };
    for (const auto& c : cases)
    {
        appDir.deleteRecursively();
        ASSERT_TRUE (settingsDir.createDirectory());
        // One of the three files gets the bad bytes and the other two stay valid, so a single
        // message is due and it must name the right file.
        const std::pair<juce::File, std::string> files[] = {
            {settingsFile, validSettings}, {pluginFile, validPlugins}, {userFile(), validUser}};
        for (const auto& [f, bytes] : files)
        {
            const auto& content = f == c.file ? c.bytes : bytes;
            ASSERT_TRUE (f.replaceWithData (content.data(), content.size())) << c.name;
        }

        // Made before the state, because the messages appear during the start.
        gltest::MessageRecorder recorder;
        {
            juce::SharedResourcePointer<MySharedData> shared;
            const auto messages = recorder.get();
            EXPECT_EQ (messages.size(), 1) << c.name << ": " << messages.joinIntoString ("|");
            EXPECT_TRUE (messages[0].contains (c.file.getFileName())) << c.name;

            juce::MemoryBlock kept;
            EXPECT_TRUE (gl::badFileFor (c.file, 0).loadFileAsData (kept)) << c.name;
            EXPECT_EQ (kept, juce::MemoryBlock (c.bytes.data(), c.bytes.size())) << c.name;
            // The state is still alive and the message loop has not run, so a difference here
            // could come from the start alone and not from a later save.
            for (const auto& [f, bytes] : files)
                if (f != c.file)
                {
                    juce::MemoryBlock now;
                    f.loadFileAsData (now);
                    EXPECT_EQ (now, juce::MemoryBlock (bytes.data(), bytes.size()))
                        << c.name << ": " << f.getFileName() << " unchanged";
                }

            EXPECT_EQ (shared->knownPluginList.getNumTypes(), 20) << c.name;
            const bool settingsRefused = c.file == settingsFile, userRefused = c.file == userFile();
            EXPECT_EQ (shared->settings->getValue ("x"), settingsRefused ? "" : "7") << c.name;
            EXPECT_EQ (shared->getUserName(), userRefused ? "" : "Ada") << c.name;
        }
    }
    appDir.deleteRecursively();
}

TEST_F (SharedDataTest, FoldersInPlaceOfStartUpFilesAreReportedAndNeverWritten)
{
    for (const auto& file : {MySharedData::getSettingsFile(), MySharedData::getPluginListFile(), userFile()})
    {
        appDir.deleteRecursively();
        // Creating inner also creates its missing parents, so the path of the start-up file itself
        // becomes a folder. The file inside would show whether that folder had been deleted or
        // replaced.
        ASSERT_TRUE (file.getChildFile ("inner").create());
        gltest::MessageRecorder recorder;
        {
            juce::SharedResourcePointer<MySharedData> shared;
            // These changes give the settings and the user data something to save at shutdown, so
            // an attempt to write over a folder would come to light.
            shared->settings->setValue ("x", "1");
            shared->userData.setProperty ("name", "Ada", nullptr);
            gltest::runMessageLoop (50); // the plug-in list's change message
        }
        // Read after the shutdown, so a second message from a failed save would be counted too.
        const auto messages = recorder.get();
        EXPECT_EQ (messages.size(), 1) << file.getFileName();
        EXPECT_TRUE (messages[0].contains ("is a folder")) << file.getFileName() << ": " << messages[0];
        EXPECT_TRUE (file.getChildFile ("inner").existsAsFile()) << file.getFileName() << " left alone";
    }
    appDir.deleteRecursively();
}
