/*
 * Turns a folder of preset files into two value trees and keeps the shared trees that processors
 * of one name look at. A scan fills fresh trees of its own, reading each file through
 * readPresetFile, and touches no registry state. adopt then copies such a result into the
 * registry's trees, which belong to the message thread, so the slow disk work can run on another
 * thread. The name and path helpers hold no state.
 */
#include "core/PresetFiles.h"

#include "globals/XmlReader.h"

namespace gl::presets
{
namespace
{
/** The folders that hold presets outside any pack. */
bool isPackFolderName (const juce::String& name)
{
    // The comparison is case-sensitive, so a folder called "user" counts as a pack.
    return name.isNotEmpty() && name != "User" && name != "Core";
}
} // namespace

juce::String legalName (const juce::String& name)
{
    // Separators go first, so the parts of a path run together instead of naming folders: "../a/b"
    // is "..ab" here and "ab" after the loop below.
    auto legal = juce::File::createLegalFileName (name.removeCharacters ("\\/")).trim();
    legal = legal.removeCharacters (juce::String::charToString (0x7f));
    // isPresetFile turns away names with a leading dot as hidden. A name made only of dots ends up
    // empty, which callers must expect.
    while (legal.startsWithChar ('.') || legal.startsWithChar ('~'))
        legal = legal.substring (1);
    return legal.trim();
}

bool isInside (const juce::File& folder, const juce::File& file)
{
    if (folder == juce::File() || file == juce::File())
        return false;
    // juce::File resolves ".." when it is built; links are followed for the check.
    const auto base = folder.getLinkedTarget();
    // Climbs until a folder is its own parent, which is the root. Only parents are compared, so a
    // folder is not inside itself. For folder /p, the file /p/a/x.fx matches on the second pass.
    auto f = file;
    while (f.getParentDirectory() != f)
    {
        const auto parent = f.getParentDirectory();
        if (parent.getLinkedTarget() == base || parent == folder)
            return true;
        f = parent;
    }
    return false;
}

//==============================================================================
PresetRegistry& PresetRegistry::get()
{
    static PresetRegistry registry;
    return registry;
}

juce::ValueTree PresetRegistry::childFor (juce::ValueTree root, const juce::String& processorName)
{
    // A tree type must not be empty, so all processors without a name share one "unnamed" child.
    const auto type = processorName.isEmpty() ? juce::String ("unnamed") : processorName;
    auto child = root.getChildWithName (type);
    if (!child.isValid())
    {
        child = juce::ValueTree (type);
        root.appendChild (child, nullptr);
    }
    return child;
}

juce::ValueTree PresetRegistry::getPresetsTree (const juce::String& processorName)
{
    return childFor (presetsRoot, processorName);
}

juce::ValueTree PresetRegistry::getPacksTree (const juce::String& processorName)
{
    return childFor (packsRoot, processorName);
}

void PresetRegistry::adopt (const juce::String& processorName, const juce::ValueTree& presets,
                            const juce::ValueTree& packs)
{
    // target is passed by value, but a ValueTree is a handle to shared data, so emptying and
    // refilling it changes the node that other holders see.
    auto swapIn = [] (juce::ValueTree target, const juce::ValueTree& source)
    {
        target.removeAllChildren (nullptr);
        // A node can have only one parent, so the scanned children are copied and the source keeps
        // its own.
        for (const auto& c : source)
            target.appendChild (c.createCopy(), nullptr);
    };
    swapIn (getPresetsTree (processorName), presets);
    swapIn (getPacksTree (processorName), packs);
}

//==============================================================================
juce::ValueTree readPresetFile (const juce::File& file, juce::String* why)
{
    const auto fail = [why] (const juce::String& reason)
    {
        if (why != nullptr)
            *why = reason;
        return juce::ValueTree();
    };
    const auto read = XmlReader::parseFile (file, XmlReader::listOrState);
    if (!read)
        return fail (read.error);
    if (read.element->getNumAttributes() == 0)
        return fail ("its root has no attributes");
    auto tree = juce::ValueTree::fromXml (*read.element);
    return tree.isValid() ? tree : fail ("not a preset");
}

void scanPresetFolder (const juce::File& folder, juce::ValueTree& presets, juce::ValueTree& packs,
                       const std::function<bool()>& shouldStop)
{
    presets = juce::ValueTree ("presets");
    packs = juce::ValueTree ("packs");
    if (!folder.isDirectory())
        return;

    // Direct subfolders are entered before any file is read, so a pack without presets is listed
    // too.
    for (const auto& sub : folder.findChildFiles (juce::File::findDirectories, false))
        if (isPackFolderName (sub.getFileName()))
        {
            juce::ValueTree pack ("Pack");
            pack.setProperty ("name", sub.getFileName(), nullptr);
            pack.appendChild (juce::ValueTree ("presets"), nullptr);
            packs.appendChild (pack, nullptr);
        }

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        // Stopping leaves both trees with what was gathered so far, and nothing in the result
        // tells this from a full scan.
        if (shouldStop && shouldStop())
            return;
        const auto file = entry.getFile();
        if (!isPresetFile (file))
            continue;

        juce::ValueTree preset ("Preset");
        preset.setProperty ("name", file.getFileNameWithoutExtension(), nullptr);
        preset.setProperty ("path", file.getFullPathName(), nullptr);

        juce::String pack;
        const auto top = file.getRelativePathFrom (folder).upToFirstOccurrenceOf ("/", false, false);
        // For "Bass/Deep/x.fx" top is "Bass". A file directly in the folder has its own name as
        // top and gets no pack from its place.
        if (top != file.getFileName() && isPackFolderName (top))
            pack = top;

        // A file that cannot be read stays in the list with its name and path, but without "id"
        // and "preset_name". A pack named inside the file wins over the folder's.
        if (const auto tree = readPresetFile (file); tree.isValid())
        {
            preset.setProperty ("id", tree.getProperty ("id"), nullptr);
            preset.setProperty ("preset_name", tree.getProperty ("preset_name"), nullptr);
            if (tree.getProperty ("pack").toString().isNotEmpty())
                pack = tree.getProperty ("pack").toString();
        }
        preset.setProperty ("pack", pack, nullptr);
        presets.appendChild (preset, nullptr);

        if (pack.isNotEmpty())
        {
            // The pack may be known only from a file's property, with no folder of that name, so
            // its node is made on first use.
            auto node = packs.getChildWithProperty ("name", pack);
            if (!node.isValid())
            {
                node = juce::ValueTree ("Pack");
                node.setProperty ("name", pack, nullptr);
                node.appendChild (juce::ValueTree ("presets"), nullptr);
                packs.appendChild (node, nullptr);
            }
            node.getChildWithName ("presets").appendChild (preset.createCopy(), nullptr);
        }
    }
}
} // namespace gl::presets
