#pragma once

/** The colour ids of the program's colour scheme, as the look-and-feel stores them; any
    library reads them with findColour on the default look-and-feel. Ids 10003, 10004, 10011 to
    10016, 10018 and 10019 are never set and read as opaque black. */
namespace gl::colourIds
{
enum : int
{
    baseColourId = 10000,
    surfaceColourId = 10001,
    accentColourId = 10002,
    highlightColourId = 10005,
    textColourId = 10006,
    textDimColourId = 10007,
    textTranslucentColourId = 10008,
    textHighlightMixColourId = 10009,
    textHighlightStrongColourId = 10010,
    surfaceShadeColourId = 10017,
    lightColourId = 10020,
    seedColourId = 10021,
    secondarySeedColourId = 10022,
    lavenderColourId = 10023,
    redColourId = 10024,
    greenColourId = 10025,
    blueColourId = 10026,
    greyColourId = 10027,
    yellowColourId = 10028,
    lightBlueColourId = 10029,
    orangeRedColourId = 10030,
    highlightDarkColourId = 10031,
    highlightLightColourId = 10032,
    whiteColourId = 10033,
    darkColourId = 10034
};
} // namespace gl::colourIds
