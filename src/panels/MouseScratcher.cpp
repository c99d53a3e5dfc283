/*
 * Converts the distance between successive drag positions into a speed, which a running timer
 * copies to the deck while a scratch is active.
 */
#include "panels/MouseScratcher.h"

#include "turntable/Turntable.h"

MouseScratcher::MouseScratcher (Turntable* deckToDrive) : deck (deckToDrive)
{
    startTimer (tickMilliseconds);
}

MouseScratcher::~MouseScratcher()
{
    stopTimer();
    if (active)
        release();
}

void MouseScratcher::press (double p)
{
    previousPosition = 0.0;
    currentPosition = p;
    if (deck != nullptr)
        deck->setMouseScratching (true);
    speed = (currentPosition - previousPosition) / unitsPerSpeed;
    active = true;
    idleTicks = 0;
}

void MouseScratcher::drag (double p)
{
    // A repeated position keeps the speed and lets the idle count run on.
    if (p == currentPosition)
        return;
    previousPosition = currentPosition;
    currentPosition = p;
    speed = (currentPosition - previousPosition) / unitsPerSpeed;
    idleTicks = 0;
}

void MouseScratcher::release()
{
    if (deck != nullptr)
        deck->setMouseScratching (false);
    active = false;
}

void MouseScratcher::timerCallback()
{
    if (deck == nullptr || !active)
        return;
    auto& target = deck->parameter (Turntable::freqTargetIndex);
    if (target.getPlainValue() != (float)speed)
        target.setPlainValue ((float)speed);
    // Tested after the write: the 51st tick without movement clears the speed, and the 52nd writes
    // that 0 to the deck.
    if (idleTicks++ >= idleTicksHeld)
        speed = 0.0;
}
