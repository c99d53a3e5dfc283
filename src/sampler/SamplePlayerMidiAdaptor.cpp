/*
 * Follows the player's parameters through the value objects they share: the constructor stores one
 * object per parameter index and subscribes to it, PVO_Changed turns a changed object back into
 * its index by comparing pointers, and parameterValueChanged picks the action for that index.
 */
#include "sampler/SamplePlayerMidiAdaptor.h"

#include "sampler/SamplePlayer.h"

SamplePlayerMidiAdaptor::SamplePlayerMidiAdaptor (SamplePlayer& p) : player (p)
{
    // Pins the count to the literal size of objects in the header, where SamplePlayer is only
    // declared; a new parameter stops the build here until both numbers are raised.
    static_assert (SamplePlayer::numParameters == 34);
    for (int i = 0; i < SamplePlayer::numParameters; ++i)
        if ((objects[i] = player.parameter (i).getParamObject()) != nullptr)
            objects[i]->add_PVO_Listener (this);
}

SamplePlayerMidiAdaptor::~SamplePlayerMidiAdaptor()
{
    for (auto& o : objects)
        if (o != nullptr)
            o->remove_PVO_Listener (this);
}

void SamplePlayerMidiAdaptor::PVO_Changed (ParameterValueObject& changed)
{
    // The search goes on after a match, so two parameters sharing one value object would both
    // react.
    for (int i = 0; i < SamplePlayer::numParameters; ++i)
        if (objects[i].get() == &changed)
            parameterValueChanged (i, player.parameter (i).getPlainValue());
}

void SamplePlayerMidiAdaptor::parameterValueChanged (int index, float value) noexcept
{
    switch (index)
    {
    case SamplePlayer::recordIndex:
        player.recordPressed (value);
        break;
    case SamplePlayer::stopIndex:
        player.stop();
        break;
    case SamplePlayer::stackIndex:
        player.setStacking (value != 0.0f);
        break;
    case SamplePlayer::clearIndex:
        // The return to zero that follows a press must not clear again.
        if (value > 0.0f)
            player.deferToMessageThread (SamplePlayer::carryClear);
        break;
    case SamplePlayer::tempoIndex:
    case SamplePlayer::pitchIndex:
    case SamplePlayer::speedIndex:
        player.deferToMessageThread (SamplePlayer::carryRefreshMode);
        break;
    case SamplePlayer::syncedLengthIndex:
        if (player.isLoaded() && value != 0.0f && !player.recording.load() &&
            player.getPlayHead() != nullptr &&
            player.parameter (SamplePlayer::syncLockIndex).getPlainValue() != 0.0f)
            player.requestResync(); // a change from the message thread must not move the stretcher
        break;
    case SamplePlayer::resyncIndex:
        if (value > 0.0f)
            player.resync();
        else
            player.deferToMessageThread (SamplePlayer::carryRefreshMode);
        break;
    case SamplePlayer::syncLockIndex:
        // Unlocking needs no resync, but the enabling is requested for both values.
        if (value != 0.0f)
            player.resync();
        player.requestOnMessageThread (SamplePlayer::carrySyncLockEnabling);
        break;
    default:
        break;
    }
}
