/*
 * Saves parameters into value trees, changes or damages the stored properties, loads them back and
 * checks what the parameters hold afterwards. A scene has one child per parameter, named after its
 * id, with the value, the ranges of the three quantisation sets, the quantisation numbers and,
 * while automation runs, an Automator child. Exact round trips come first, then illegal ranges,
 * values and numbers that have to be replaced or limited, then missing children, meta parameters,
 * a stopping thread, settings and child names. Targets are usually given a state that differs from
 * the expected result, so a load that did nothing would be noticed.
 */
#include <gtest/gtest.h>

#include "core/ObjectWithParamArray.h"
#include "globals/XmlReader.h"
#include "support/ProcessorHarness.h"

#include <cmath>
#include <limits>

namespace
{
// Doubles, because the properties are stored as doubles; the parameters themselves work with
// floats, so the conversion is tested as well.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

/** Cutoff (20..20000 Hz, skewed), Length (with a beat set) and Pitch (with a pitch set),
    as a processor would declare them. */
struct ThreeParams : ObjectWithParamArray
{
    // The order of the calls fixes the indices the tests use: 0 is Cutoff, 1 is Length, 2 is
    // Pitch.
    ThreeParams()
    {
        // The range is skewed by 0.3, so positions and plain values are far apart: position 0.5
        // lies at about 2002 Hz, not near 10000.
        auto* cutoff = addParam (new MidiParam ("Cutoff", {20.0f, 20000.0f, 0.0f, 0.3f}));
        cutoff->setUnits ("Hz");
        // A position from 0 to 1, not a frequency. The tests that expect a default compute the
        // plain value from it.
        cutoff->getParamObject()->unqSet.defaultValue = 0.5f;

        auto* length = addParam (new MidiParam ("Length", {0.0625f, 16.0f}));
        length->setQProps (Beat, {0.0625f, 16.0f}, 0, true);

        auto* pitch = addParam (new MidiParam ("Pitch", {-24.0f, 24.0f}));
        pitch->setQProps (Pitch, {-24.0f, 24.0f}, 2, true);
    }

    ParameterValueObject& value (int i) { return *getParamAsValue (i); }
};

// Goes through real text, so numbers have to survive being printed and parsed. The properties come
// back as strings, which is why the tests cast them before comparing.
juce::ValueTree throughXml (const juce::ValueTree& t)
{
    return juce::ValueTree::fromXml (t.toXmlString());
}

class MidiParamPersistenceTest : public ::testing::Test
{
protected:
    // A fixture member is built before the body of a test and destroyed after it, so it outlives
    // the parameters created there.
    gltest::SharedClock clock;
};
} // namespace

TEST_F (MidiParamPersistenceTest, SceneOfThreeParametersOneAutomatedRestoresExactly)
{
    ThreeParams saved;
    saved.getMidiParam (0)->setRange (100.0f, 5000.0f);
    saved.value (0).storeValue (1234.5678f);

    // The quantisation is chosen before the range, since setRange works on the set that is active
    // at that moment. In the other order 0.25 to 8 would not land in the beat set that is checked
    // after loading.
    saved.value (1).setBeatQuant (BeatQuantizations::triplets);
    saved.getMidiParam (1)->setRange (0.25f, 8.0f);
    saved.value (1).storeValue (0.6666667f);

    saved.value (2).setPitchQuant (MusicalScales::major);
    saved.getMidiParam (2)->setRange (-12.0f, 12.0f);
    auto& lfo = saved.getMidiParam (2)->getOrCreateAutomator();
    lfo.phaseValue->storeValue (90.0f);
    lfo.skewValue->storeValue (25.0f);
    lfo.wave.setWaveType (WaveGenerator::sawUp);
    lfo.setAutomating (true);
    // While automation runs the base is what the user has set and the value is what the LFO makes
    // of it, so the base is the part worth saving.
    lfo.setBaseValue (0.7f);

    juce::ValueTree scene ("scene");
    for (int i = 0; i < saved.getNumParams(); ++i)
        saved.getMidiParam (i)->saveScene (scene);
    const auto back = throughXml (scene);

    EXPECT_EQ ((int)back.getChildWithName ("Length")["QIndex"], 4);
    EXPECT_EQ ((int)back.getChildWithName ("Pitch")["pitch_QIndex"], (int)MusicalScales::major);
    // The float is widened to double first: 0.7f is not the same number as 0.7, and a comparison
    // with the literal would fail.
    EXPECT_EQ ((double)back.getChildWithName ("Pitch")["value"], (double)0.7f) << "the base, not the value";
    EXPECT_TRUE (back.getChildWithName ("Pitch").getChildWithName ("Automator").isValid());
    // A parameter without running automation leaves no Automator child behind.
    EXPECT_FALSE (back.getChildWithName ("Cutoff").getChildWithName ("Automator").isValid());

    ThreeParams loaded;
    for (int i = 0; i < loaded.getNumParams(); ++i)
        loaded.getMidiParam (i)->loadScene (back);

    // Compares the inactive sets as well as the active one, because a user can switch the
    // quantisation after loading and then meets their ranges.
    for (int i = 0; i < 3; ++i)
    {
        auto& a = saved.value (i);
        auto& b = loaded.value (i);
        const auto name = saved.getMidiParam (i)->getName (100);
        for (int set = UnQ; set <= Pitch; ++set)
        {
            EXPECT_EQ (b.getSet (set).currentRange.start, a.getSet (set).currentRange.start)
                << name << " set " << set;
            EXPECT_EQ (b.getSet (set).currentRange.end, a.getSet (set).currentRange.end)
                << name << " set " << set;
        }
        EXPECT_EQ (b.beatIndex.load(), a.beatIndex.load()) << name;
        EXPECT_EQ (b.pitchIndex.load(), a.pitchIndex.load()) << name;
        EXPECT_EQ (b.quantizeType.load(), a.quantizeType.load()) << name;
        EXPECT_EQ (b.label, a.label) << name;
        // Loading must switch automation on for Pitch and must not do so for the other two.
        EXPECT_EQ (loaded.getMidiParam (i)->isAutomating(), i == 2) << name;
    }
    EXPECT_EQ (loaded.value (0).value.load(), 1234.5678f);
    EXPECT_EQ (loaded.value (1).value.load(), 0.6666667f);
    // Reads through the active set, which also proves that the restored quantisation made the
    // right set active.
    EXPECT_EQ (loaded.value (1).getActiveSet().currentRange.start, 0.25f);
    EXPECT_EQ (loaded.value (2).getActiveSet().currentRange.end, 12.0f);

    auto* restored = loaded.getMidiParam (2)->getAutomator();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getBaseValue(), 0.7f);
    EXPECT_EQ (restored->phaseValue->value.load(), 90.0f);
    EXPECT_EQ (restored->skewValue->value.load(), 25.0f);
    // The parameter holds the skew in percent and the wave a fraction, so 25 has to arrive as
    // 0.25. This shows that loading also updates the wave and not just the parameter.
    EXPECT_DOUBLE_EQ (restored->wave.skew, 0.25);
    EXPECT_EQ (restored->wave.waveType, (int)WaveGenerator::sawUp);
    EXPECT_FLOAT_EQ (loaded.getMidiParam (2)->getValue(), 0.7f);
}

TEST_F (MidiParamPersistenceTest, IllegalRestoredRangesBecomeTheFullRange)
{
    struct Case
    {
        // The prefix selects the set and is the first part of the two property names.
        const char* prefix;
        double min, max;
        float expectedMin, expectedMax;
        const char* name;
    };
    // One bad end discards both, so NaN to 500 gives 20 to 20000 and not 20 to 500. In the UnQ set
    // the ends are limited first and judged afterwards: 30000 to 40000 becomes 20000 to 20000,
    // which is empty and so turns into the full range. Beat ends are not limited, so 32 stays
    // although the full range ends at 16, while 1e300 does not fit a float and discards the range.
    const Case cases[] = {
        {"UnQ", 5000.0, 100.0, 20.0f, 20000.0f, "inverted"},
        {"UnQ", 300.0, 300.0, 20.0f, 20000.0f, "empty"},
        {"UnQ", notANumber, 500.0, 20.0f, 20000.0f, "NaN start"},
        {"UnQ", 100.0, infinity, 100.0f, 20000.0f, "an infinite end is limited to the full end"},
        {"UnQ", 10.0, 30000.0, 20.0f, 20000.0f, "beyond the full range: limited"},
        {"UnQ", 30000.0, 40000.0, 20.0f, 20000.0f, "above the full range: inverted once limited"},
        {"UnQ", 150.5, 900.25, 150.5f, 900.25f, "legal range restores exactly"},
        {"Beat", 8.0, 1.0, 0.0625f, 16.0f, "beat inverted"},
        {"Beat", 1.0, notANumber, 0.0625f, 16.0f, "beat NaN end"},
        {"Beat", -infinity, 4.0, 0.0625f, 16.0f, "beat infinite start"},
        {"Beat", 1e300, 1e301, 0.0625f, 16.0f, "beat beyond float"},
        {"Beat", 0.5, 32.0, 0.5f, 32.0f, "beat ranges are not limited"},
        {"Pitch", 3.0, -3.0, -24.0f, 24.0f, "pitch inverted"},
        {"Pitch", notANumber, notANumber, -24.0f, 24.0f, "pitch NaN"},
    };

    ThreeParams source;
    for (const auto& c : cases)
    {
        juce::ValueTree scene ("scene");
        // Starts from a properly saved child and overwrites just the two ends, so the rest of the
        // scene is legal and cannot affect the outcome.
        source.getMidiParam (0)->saveScene (scene);
        auto child = scene.getChildWithName ("Cutoff");
        const juce::String prefix (c.prefix);
        child.setProperty (prefix + "_Prop_CurrentRange_min", c.min, nullptr);
        child.setProperty (prefix + "_Prop_CurrentRange_max", c.max, nullptr);

        ObjectWithParamArray holder;
        auto* p = holder.addParam (new MidiParam ("Cutoff", {20.0f, 20000.0f, 0.0f, 0.3f}));
        p->setQProps (Beat, {0.0625f, 16.0f}, 0, true);
        p->setQProps (Pitch, {-24.0f, 24.0f}, 2, true);
        // Moves the ranges one unit inside their limits. They would otherwise already be full, and
        // a load that ignored the bad range would look the same as one that reset it.
        for (int set = UnQ; set <= Pitch; ++set)
        {
            auto& r = p->getParamObject()->getSet (set);
            r.currentRange.start = r.fullRange.start + 1.0f;
            r.currentRange.end = r.fullRange.end - 1.0f;
        }

        p->loadScene (scene);
        const int set = prefix == "UnQ" ? UnQ : (prefix == "Beat" ? Beat : Pitch);
        const auto& range = p->getParamObject()->getSet (set).currentRange;
        EXPECT_EQ (range.start, c.expectedMin) << c.name;
        EXPECT_EQ (range.end, c.expectedMax) << c.name;
    }
}

TEST_F (MidiParamPersistenceTest, RestoredValuesAreKeptLegal)
{
    // Computed with the same range as Cutoff, from its default position 0.5.
    const float defaultPlain =
        juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f).convertFrom0to1 (0.5f);
    struct Case
    {
        bool automated;
        // The meaning depends on the flag: a plain value in Hz without automation, a base position
        // from 0 to 1 with it. The limits differ accordingly, 20 to 20000 against 0 to 1.
        double saved;
        float expected;
        const char* name;
    };
    const Case cases[] = {
        {false, 1234.5678, 1234.5678f, "in range: exact, not snapped"},
        {false, notANumber, defaultPlain, "NaN gives the default"},
        {false, 1e9, 20000.0f, "above the full range"},
        {false, -5.0, 20.0f, "below the full range"},
        {false, infinity, 20000.0f, "infinite"},
        {true, 0.25, 0.25f, "base in range"},
        {true, 1.5, 1.0f, "base above 1"},
        {true, -3.0, 0.0f, "base below 0"},
        {true, notANumber, 0.5f, "NaN base gives the default position"},
    };

    for (const auto& c : cases)
    {
        ThreeParams target;
        auto* p = target.getMidiParam (0);
        juce::ValueTree scene ("scene");
        p->saveScene (scene);
        auto child = scene.getChildWithName ("Cutoff");
        child.setProperty ("value", c.saved, nullptr);
        if (c.automated)
        {
            // The mere presence of the child with enabled set is enough to start automation; the
            // other properties of the LFO are absent here.
            juce::ValueTree automation ("Automator");
            automation.setProperty ("enabled", true, nullptr);
            child.appendChild (automation, nullptr);
        }

        p->loadScene (scene);
        // Has to hold before the next line, which follows the pointer returned by getAutomator.
        ASSERT_EQ (p->isAutomating(), c.automated) << c.name;
        if (c.automated)
            EXPECT_EQ (p->getAutomator()->getBaseValue(), c.expected) << c.name;
        else
            EXPECT_EQ (target.value (0).value.load(), c.expected) << c.name;
    }
}

TEST_F (MidiParamPersistenceTest, BeatQuantisationIsNotRestoredForPercentagesAndMixControls)
{
    struct Case
    {
        const char* name;
        const char* units;
        int expectedBeat;
    };
    // Two rules are at work: the unit % excludes a parameter, and so does the word mix in its
    // name, in upper or lower case and with whatever unit. Rate falls under neither and keeps its
    // 3.
    const Case cases[] = {{"Depth", "%", 0}, {"FX Mix", "dB", 0}, {"dry mix", "", 0}, {"Rate", "Hz", 3}};

    for (const auto& c : cases)
    {
        MidiParam p (c.name, {0.0f, 16.0f});
        p.setName (c.name);
        p.setUnits (c.units);
        juce::ValueTree scene ("scene");
        p.saveScene (scene);
        auto child = scene.getChild (0);
        // Written into the tree after saving, since the parameter itself has no beat set. The unit
        // is stored as well, so tree and parameter agree on it.
        child.setProperty ("QIndex", 3, nullptr);
        child.setProperty ("units", c.units, nullptr);

        p.loadScene (scene);
        EXPECT_EQ (p.getParamObject()->beatIndex.load(), c.expectedBeat) << c.name;
    }
}

TEST_F (MidiParamPersistenceTest, StoredQuantisationNumbersOutsideTheirRangesMeanNone)
{
    struct Case
    {
        int beat, pitch, expectedBeat, expectedPitch;
    };
    // The two numbers are judged separately: a legal beat of 4 stays beside no pitch, and a legal
    // pitch stays beside beat 0. Negative and too large numbers give 0 for the beat and none for
    // the pitch; they are not limited to the nearest legal one.
    const Case cases[] = {{4, MusicalScales::none, 4, MusicalScales::none},
                          {0, MusicalScales::major, 0, MusicalScales::major},
                          {2220556, 2220556, 0, MusicalScales::none},
                          {-3, -7, 0, MusicalScales::none},
                          {12, 4096, 0, MusicalScales::none},
                          {0, 0, 0, MusicalScales::none}};

    for (const auto& c : cases)
    {
        MidiParam p ("Rate", {0.0f, 16.0f});
        p.setName ("Rate");
        juce::ValueTree scene ("scene");
        p.saveScene (scene);
        // Taken by position, as the scene holds just this one child.
        auto child = scene.getChild (0);
        child.setProperty ("QIndex", c.beat, nullptr);
        child.setProperty ("pitch_QIndex", c.pitch, nullptr);

        p.loadScene (scene);
        const auto* v = p.getParamObject();
        EXPECT_EQ (v->beatIndex.load(), c.expectedBeat) << c.beat;
        EXPECT_EQ (v->pitchIndex.load(), c.expectedPitch) << c.pitch;
    }
}

TEST_F (MidiParamPersistenceTest, MissingChildResetsAndStopsTheAutomation)
{
    ThreeParams target;
    auto* p = target.getMidiParam (0);
    // Gives the LFO a result that is easy to tell from its base: base 0.2 alone lies at about 114
    // Hz, so a value above 5000 can come from the modulation only. This has to be established
    // first, or the reset below would prove little.
    auto& lfo = p->getOrCreateAutomator();
    lfo.rangeValue->storeValue (100.0f);
    lfo.setAutomating (true);
    lfo.setBaseValue (0.2f);
    lfo.wave.angle = juce::MathConstants<double>::halfPi;
    // Moves by no samples, so the angle set above is the one that is evaluated.
    lfo.moveForwardBy (0, nullptr);
    ASSERT_GT (target.value (0).value.load(), 5000.0f) << "the LFO moved the value";

    target.value (0).enabledValue = false;
    p->loadScene (juce::ValueTree ("scene"));
    EXPECT_FALSE (p->isAutomating());
    EXPECT_FLOAT_EQ (p->getValue(), 0.5f) << "back at the default position";
    // Checks the plain value beside the position, because the LFO had moved it; the reset has to
    // write it back and not just stop the automation.
    EXPECT_NEAR (target.value (0).value.load(),
                 juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f).convertFrom0to1 (0.5f), 0.01f);
    EXPECT_FALSE (target.value (0).isEnabledOn()) << "enabled is left alone without a child";
    // With no child there is nothing to refer to, so the reference to the last loaded state is
    // dropped.
    EXPECT_FALSE (p->sceneState.isValid());
}

TEST_F (MidiParamPersistenceTest, ChildEnablesAndStaleAutomatorIsRemoved)
{
    ThreeParams target;
    auto* p = target.getMidiParam (0);
    juce::ValueTree scene ("scene");
    auto& lfo = p->getOrCreateAutomator();
    lfo.setAutomating (true);
    p->saveScene (scene);
    // Makes sure that there is an Automator child to remove; otherwise the check after the second
    // save would pass by itself.
    ASSERT_TRUE (scene.getChildWithName ("Cutoff").getChildWithName ("Automator").isValid());

    lfo.setAutomating (false);
    // Saves into the same scene, so the existing child has to be found and brought up to date,
    // including the removal of what no longer applies. An Automator left behind would restart the
    // automation on the next load.
    p->saveScene (scene);
    EXPECT_EQ (scene.getNumChildren(), 1) << "the child is refreshed, not duplicated";
    EXPECT_FALSE (scene.getChildWithName ("Cutoff").getChildWithName ("Automator").isValid());

    // Switched off before loading, in contrast to the test above: here a child exists, and its
    // presence switches the parameter on.
    target.value (0).enabledValue = false;
    p->loadScene (scene);
    EXPECT_TRUE (target.value (0).isEnabledOn());
    // Trees compare equal when they refer to the same node, so the parameter keeps the child of
    // the scene itself and not a copy of it.
    EXPECT_TRUE (p->sceneState == scene.getChildWithName ("Cutoff"));
}

TEST_F (MidiParamPersistenceTest, MetaParameterAndEmptyId)
{
    ThreeParams source;
    source.value (0).storeValue (777.0f);
    juce::ValueTree scene ("scene");
    source.getMidiParam (0)->saveScene (scene);

    ThreeParams meta;
    // A meta parameter takes no value from a scene. The second load, from an empty scene, shows
    // that it is not reset to its default either.
    meta.getMidiParam (0)->isMeta = true;
    meta.value (0).storeValue (55.0f);
    meta.getMidiParam (0)->loadScene (scene);
    EXPECT_EQ (meta.value (0).value.load(), 55.0f);
    meta.getMidiParam (0)->loadScene (juce::ValueTree ("scene"));
    EXPECT_EQ (meta.value (0).value.load(), 55.0f);

    MidiParam anonymous ("Anon", {0.0f, 10.0f});
    // An empty string cannot name a child, so the parameter is stored as "invalid" and has to be
    // looked up under that name again.
    anonymous.id = "";
    anonymous.getParamObject()->storeValue (3.5f);
    juce::ValueTree anonScene ("scene");
    anonymous.saveScene (anonScene);
    ASSERT_TRUE (anonScene.getChildWithName ("invalid").isValid());
    // Moves the value away from what was saved, so that finding 3.5 afterwards can come from the
    // load alone.
    anonymous.getParamObject()->storeValue (1.0f);
    anonymous.loadScene (anonScene);
    EXPECT_EQ (anonymous.getParamObject()->value.load(), 3.5f);
}

TEST_F (MidiParamPersistenceTest, LoadingOnAStoppingThreadEndsAfterEnabling)
{
    ThreeParams source;
    source.getMidiParam (0)->setRange (100.0f, 200.0f);
    source.value (0).storeValue (150.0f);
    juce::ValueTree scene ("scene");
    source.getMidiParam (0)->saveScene (scene);

    ThreeParams target;
    // Three things differ from the scene: the enabled state, the value and the range. The
    // expectations at the end show how far the load came, since the first changes and the other
    // two stay.
    target.value (0).enabledValue = false;
    target.value (0).storeValue (42.0f);

    struct Loader : juce::Thread
    {
        Loader (MidiParam& p, juce::ValueTree s) : juce::Thread ("Plug Load-Save Thread"), param (p), tree (s)
        {
        }
        void run() override
        {
            // Raises the exit flag of the current thread before loading, which makes the outcome
            // independent of timing: the load finds the flag set at its first check.
            signalThreadShouldExit();
            param.loadScene (tree);
        }
        MidiParam& param;
        // Held by value, but a copy of a ValueTree refers to the same data, so the thread loads
        // the scene built above.
        juce::ValueTree tree;
    } loader (*target.getMidiParam (0), scene);
    loader.startThread();
    // Waits up to five seconds and has to succeed before the checks, which read the parameter the
    // thread was working on.
    ASSERT_TRUE (loader.waitForThreadToExit (5000));

    EXPECT_TRUE (target.value (0).isEnabledOn());
    EXPECT_EQ (target.value (0).value.load(), 42.0f);
    EXPECT_EQ (target.value (0).unqSet.currentRange.start, 20.0f);
}

TEST_F (MidiParamPersistenceTest, SettingsChildAndIncludedScene)
{
    ThreeParams params;
    auto* p = params.getMidiParam (0);
    juce::ValueTree settings ("settings");
    // Set to true first, so that the false found after loading comes from the missing property and
    // not from the initial state.
    p->MidiLearner::inverted = true;
    p->loadSettings (settings);
    ASSERT_TRUE (settings.getChildWithName ("Cutoff").isValid()) << "loading adds an empty child";
    EXPECT_FALSE (p->MidiLearner::inverted.load()) << "absent inverted reads false";

    // With this flag the settings child also carries a scene. The flag is set on the loading
    // parameter below as well, before it reads.
    p->settingsIncludeScene = true;
    p->MidiLearner::inverted = true;
    params.value (0).storeValue (880.0f);
    p->saveSettings (settings);
    const auto child = settings.getChildWithName ("Cutoff");
    EXPECT_TRUE ((bool)child["inverted"]);
    // The id appears twice on the path: settings, Cutoff for the settings of the parameter, and
    // inside it Cutoff for its scene.
    EXPECT_EQ ((double)child.getChildWithName ("Cutoff")["value"], 880.0) << "the scene one level deeper";

    ThreeParams other;
    auto* q = other.getMidiParam (0);
    q->settingsIncludeScene = true;
    q->loadSettings (throughXml (settings));
    EXPECT_TRUE (q->MidiLearner::inverted.load());
    EXPECT_EQ (other.value (0).value.load(), 880.0f);
}

TEST_F (MidiParamPersistenceTest, SceneChildrenReadBackFromTheirText)
{
    struct Case
    {
        const char* name;
        const char* child;
    };
    // Blanks are dropped, and a name that starts with a digit gets an underscore in front, because
    // an XML element name may not start with one. A leading underscore is legal already and stays
    // single.
    const Case cases[] = {
        {"Pitch Offset", "PitchOffset"}, {"Gain 2", "Gain2"}, {"_Low", "_Low"},
        {"2nd Gain", "_2ndGain"},        {"31", "_31"},
    };
    for (const auto& c : cases)
    {
        MidiParam saved (c.name, {0.0f, 10.0f});
        saved.getParamObject()->storeValue (7.25f);
        juce::ValueTree scene ("scene");
        saved.saveScene (scene);
        ASSERT_EQ (scene.getNumChildren(), 1) << c.name;
        EXPECT_EQ (scene.getChild (0).getType().toString(), c.child) << c.name;

        // Reads the text with the program's own parser instead of the one in JUCE, so the names
        // have to be legal XML by its rules too.
        const auto read = gl::XmlReader::parse (scene.toXmlString(), gl::XmlReader::listOrState);
        // An assertion, because the element is dereferenced two lines further on.
        ASSERT_TRUE (read) << c.name << ": " << read.error;
        // A fresh parameter of the same name derives the same child name from it, which is how it
        // finds its state.
        MidiParam loaded (c.name, {0.0f, 10.0f});
        loaded.loadScene (juce::ValueTree::fromXml (*read.element));
        EXPECT_FLOAT_EQ (loaded.getParamObject()->value.load(), 7.25f) << c.name;
    }

    // A tree written before (a binary settings file) holds the bare id: it is read, and
    // replaced by the legal name when the scene is saved again.
    MidiParam p ("2nd Gain", {0.0f, 10.0f});
    juce::ValueTree older ("settings");
    older.appendChild (juce::ValueTree ("2ndGain").setProperty ("value", 3.5, nullptr), nullptr);
    p.loadScene (older);
    EXPECT_FLOAT_EQ (p.getParamObject()->value.load(), 3.5f);
    p.saveScene (older);
    // Still one child: the old name was replaced. Had the new one been added beside it, later
    // loads would have two states to choose from.
    ASSERT_EQ (older.getNumChildren(), 1);
    EXPECT_EQ (older.getChild (0).getType().toString(), "_2ndGain");
    EXPECT_DOUBLE_EQ ((double)older.getChild (0)["value"], 3.5);
}
