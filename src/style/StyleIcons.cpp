/*
 * Holds the look of the icons as data: SVG path strings, colours and stroke thicknesses, one row
 * per icon, and turns a row into a juce::Path. A caller first asks for the table, which takes the
 * scheme's colours as they are at that moment, then passes each row to outlineOf with the typeface
 * for the dollar sign. Two rows have no path string, because their shapes are built in code: a
 * glyph from the typeface and a random zigzag. Rows name their icon by member pointer, so the
 * table touches no StyleSheet object and applies to whichever instance the caller fills. No state
 * is kept between calls.
 */
#include "StyleIcons.h"

namespace StyleIcons
{
namespace
{
// Outlines that several icons share.

// A circle open at the top around the bar.
const char* const powerOutline =
    "M15.877852,1.9098301 L16.274847,2.2137113 16.656158,2.537054 17.020832,2.8790498 "
    "17.367956,3.2388444 17.696665,3.6155386 18.006136,4.0081906 18.295597,4.415818 "
    "18.564322,4.8374043 18.811642,5.2718935 19.036934,5.7182007 19.239643,6.17521 "
    "19.419254,6.641779 19.575323,7.116742 19.707458,7.5989113 19.815332,8.087083 "
    "19.89867,8.580035 19.95727,9.076536 19.990978,9.575346 19.999718,10.075217 "
    "19.983461,10.574901 19.942251,11.073147 19.87619,11.56871 19.785446,12.060353 "
    "19.670242,12.546846 19.530869,13.026974 19.367672,13.499535 19.18106,13.963349 "
    "18.9715,14.417257 18.739517,14.860125 18.485691,15.290844 18.210655,15.70834 "
    "17.915096,16.111567 17.599754,16.49952 17.265415,16.871225 16.912918,17.225758 "
    "16.54314,17.56223 16.157011,17.879799 15.755491,18.177673 15.339584,18.455107 "
    "14.910334,18.711407 14.468808,18.945934 14.016113,19.158102 13.553381,19.347378 "
    "13.081766,19.51329 12.602448,19.655426 12.116627,19.773428 11.625514,19.867 "
    "11.130339,19.935911 10.632338,19.979988 10.132756,19.999119 9.632843,19.993258 "
    "9.133848,19.962418 8.637017,19.906677 8.143594,19.826176 7.65481,19.721115 "
    "7.1718884,19.591755 6.696035,19.438423 6.22844,19.261497 5.770272,19.061424 "
    "5.322676,18.838701 4.8867707,18.593887 4.463646,18.32759 4.0543594,18.040482 "
    "3.659934,17.733276 3.281355,17.40674 2.919569,17.061691 2.5754805,16.698994 "
    "2.2499475,16.31955 1.9437866,15.924308 1.6577616,15.514259 1.3925877,15.090427 "
    "1.1489286,14.653873 0.92739296,14.205687 0.72853374,13.746987 0.5528488,13.278923 "
    "0.40077686,12.802662 0.2726984,12.319397 0.16893291,11.830334 0.0897398,11.336696 "
    "0.035318375,10.839717 0.005804062,10.340639 0.0012693405,9.84071 0.021725655,9.341179 "
    "0.06712341,8.843294 0.13734913,8.348301 0.23222542,7.857436 0.35151672,7.3719263 "
    "0.49492455,6.8929863 0.66208935,6.4218116 0.8525953,5.9595804 1.0659647,5.5074487 "
    "1.3016653,5.066546 1.5591068,4.6379747 1.8376465,4.222805 2.1365876,3.8220758 "
    "2.455184,3.4367886 2.7926378,3.067906 3.148107,2.7163496 3.5207024,2.382999 "
    "3.9094925,2.068687 4.122147,1.9098301 M10,-1 L10,8";
// A circle of radius 22.5 about (22.5, 22.5), drawn as four cubic quarter arcs. One C takes all
// four: each further group of three points continues the curve. The control points lie 12.375 from
// the arc ends (34.875 - 22.5), which is 0.55 of the radius, the usual approximation of a circle.
// A new radius needs those distances scaled along with it.
const char* const ringOutline =
    "M22.5,0 C34.875,0 45,10.125 45,22.5 45,34.875 34.875,45 22.5,45 10.125,45 0,34.875 0,22.5 "
    "0,10.125 10.125,0 22.5,0 Z";
// A triangle 35 wide and 40 high pointing right. Number pairs after an L are further lines, so
// "L0,40 35,20" draws two sides and Z the third.
const char* const playOutline = "M0,0 L0,40 35,20 Z";
// A 16 x 16 square. Z joins the last side to the first, so the stroke has a proper corner at the
// start point instead of two loose ends.
const char* const squareOutline = "M0,16 L0,0 16,0 16,16 Z";
// A circle of radius 10 about (10, 10) with an arrowhead on each side. The right one is centred on
// x = 20 with its tip at y = 14, below its base, since y grows downwards; the left one is centred
// on x = 0 with its tip at y = 6. Together they point clockwise. They widen the bounds to -3 to
// 23, beyond the circle itself.
const char* const syncOutline =
    "M10,0 C15.5,0 20,4.5 20,10 20,15.5 15.5,20 10,20 4.5,20 0,15.5 0,10 0,4.5 4.5,0 10,0 Z M17,10 "
    "L23,10 20,14 Z M-3,10 L3,10 0,6 Z";
// Three concentric circles of radius 1.5, 3 and 6 about (9, 9), preceded by a dot of radius 1
// about (9.5, 9.5). The outermost one sets the bounds, 3 to 15 on both axes, so the outline does
// not begin at the origin.
const char* const targetOutline =
    "M9.5,8.5 C10.05,8.5 10.5,8.95 10.5,9.5 10.5,10.05 10.05,10.5 9.5,10.5 8.95,10.5 8.5,10.05 "
    "8.5,9.5 8.5,8.95 8.95,8.5 9.5,8.5 Z M9,7.5 C9.825,7.5 10.5,8.175 10.5,9 10.5,9.825 9.825,10.5 "
    "9,10.5 8.175,10.5 7.5,9.825 7.5,9 7.5,8.175 8.175,7.5 9,7.5 Z M9,6 C10.65,6 12,7.35 12,9 "
    "12,10.65 10.65,12 9,12 7.35,12 6,10.65 6,9 6,7.35 7.35,6 9,6 Z M9,3 C12.3,3 15,5.7 15,9 "
    "15,12.3 12.3,15 9,15 5.7,15 3,12.3 3,9 3,5.7 5.7,3 9,3 Z";
// A circle of radius 10 with a diagonal through its centre. The diagonal ends about 7.1 from the
// centre, so it stops short of the ring. It is an open line without area, visible only through its
// stroke.
const char* const slashedCircleOutline =
    "M10,0 C15.5,0 20,4.5 20,10 20,15.5 15.5,20 10,20 4.5,20 0,15.5 0,10 0,4.5 4.5,0 10,0 Z M5,15 "
    "L15,5";
// A right-angled triangle with its corner at the bottom left, (0, 20); the slope falls from the
// top left to the bottom right.
const char* const rampOutline = "M0,0 L0,20 20,20 Z";
// Two chevrons with their tips at x = 20 and x = 12. They are left open, without Z, because
// closing them would add a vertical stroke across the back of each.
const char* const forwardOutline = "M10,0 L20,10 10,20 M2,0 L12,10 2,20";
// The chevrons turned to the left, with tips at x = 0 and x = 7. The spacing is 7 rather than 8,
// so the whole is 17 wide against 18 for the forward pair.
const char* const backOutline = "M10,0 L0,10 10,20 M17,0 L7,10 17,20";
// Three rows 10 units apart, each a bullet 1 wide and a bar 15 wide. The boxes are 2 high and
// centred on y = 0, 10 and 20, so the bounds start at y = -1.
const char* const listOutline =
    "M0,1 L0,-1 1,-1 1,1 Z M10,1 L10,-1 25,-1 25,1 Z M0,11 L0,9 1,9 1,11 Z M10,11 L10,9 25,9 25,11 "
    "Z M0,21 L0,19 1,19 1,21 Z M10,21 L10,19 25,19 25,21 Z";
// A 20 x 20 square in front and the visible top and right edges of two more behind it, shifted by
// (5, -5) and (10, -10). The rear ones are open lines, so that no edge is drawn across the squares
// in front of them.
const char* const packOutline = "M0,30 L0,10 20,10 20,30 Z M5,5 L25,5 25,25 M10,0 L30,0 30,20";
// The shaft runs up to y = 5, one unit past the base of the head at y = 6, so that the two join
// without a gap.
const char* const arrowUpOutline = "M10,20 L10,5 M10,0 L13.5,6 6.5,6 Z";
// Not an exact mirror of the upward arrow: the head is 5 high instead of 6, and the shaft ends
// exactly on its base at y = 15.
const char* const arrowDownOutline = "M10,0 L10,15 M10,20 L13.5,15 6.5,15 Z";
// A roof with its tip at (10, 0) over walls at x = 5 and x = 15. The eaves reach one unit beyond
// the walls on each side.
const char* const homeOutline = "M10,0 L4,6 5,6 5,15 15,15 15,6 16,6 Z";
} // namespace

// Returns a fresh table in which the rows stand in the order StyleSheet declares its icons. Rows
// coloured from scheme hold copies, so a table built before a scheme change keeps the old colours
// and has to be built again. The outlines are string literals, which stay valid after the table is
// gone. A new row with a null outline also needs its own branch in outlineOf, or its path comes
// out empty.
std::vector<Spec> table (const Scheme& scheme)
{
    namespace C = juce::Colours;
    // A real colour with alpha 0, and so a different thing from keep below, which is the absence
    // of a value.
    const auto none = C::transparentBlack;
    // An empty optional: the row states no value for that colour or thickness. Writing none or
    // 0.0f instead would state one.
    constexpr auto keep = std::nullopt;
    // Replaces the colour's alpha, given as 0 to 255: 0x80 is 128 / 255, about half, and 0x4C is
    // 76 / 255, about 0.3. The cast selects the 8-bit overload of withAlpha; the float overload
    // expects 0 to 1. A number above 255 would wrap, so 256 would give 0.
    const auto alpha = [] (juce::Colour c, int a) { return c.withAlpha ((juce::uint8)a); };

    // Each row gives the icon, two colours, a stroke thickness, the outline and, where stated, the
    // winding; rows without a winding take Spec's default. The outlines share no common size: the
    // stop square spans 16 units and the ring 45, so a thickness has to be judged against its own
    // outline. Icons that differ only in state, such as powerIcon and powerOnIcon, share one
    // outline and change the colours.
    return {
        {&StyleSheet::powerIcon, C::grey, none, 4.0f, powerOutline},
        {&StyleSheet::powerOnIcon, C::gold, alpha (C::gold, 0x80), 4.0f, powerOutline},
        {&StyleSheet::liveIcon, C::lightblue, alpha (C::lightblue, 0x4C), 2.0f,
         "M5,0 L0,11 6,11 2,25 12,8 8,8 10,0 Z"},
        {&StyleSheet::recordIcon, C::darkred, none, 6.0f, ringOutline},
        {&StyleSheet::recordOnIcon, C::red, C::darkred, 6.0f, ringOutline},
        {&StyleSheet::ringIcon, juce::Colour (0xFFAA0000u), none, 8.0f, ringOutline},
        {&StyleSheet::ringOnIcon, juce::Colour (0xFFFF0000u), C::blue, 8.0f, ringOutline},
        {&StyleSheet::stackIcon, C::red, alpha (C::red, 0), 1.0f,
         "M10,0 L0,5 10,10 20,5 Z M0,10 L10,15 20,10 M0,15 L10,20 20,15"},
        {&StyleSheet::playIcon, C::green, C::darkgreen, 3.0f, playOutline},
        {&StyleSheet::pauseIcon, scheme.text, none, 5.0f, "M4,0 L6,0 6,20 4,20 Z M14,0 L16,0 16,20 14,20 Z"},
        {&StyleSheet::playOnIcon, C::green, C::lightgreen, 3.0f, playOutline},
        {&StyleSheet::playOutlineIcon, C::lightgrey, none, 3.0f, playOutline},
        {&StyleSheet::downloadIcon, C::darkgoldenrod, C::goldenrod, 1.0f,
         "M9,0 L11,0 11,6 12,6 10,10 8,6 9,6 Z M5,13 L5,11 15,11 15,13 Z"},
        {&StyleSheet::stopIcon, C::blue, C::darkblue, 3.0f, squareOutline},
        {&StyleSheet::endBarIcon, C::green, none, 5.0f, "M34,0 L36,0 36,40 34,40 Z"},
        {&StyleSheet::skipBackIcon, C::green, none, 5.0f, "M40,0 L40,40 5,20 Z M-1,0 L1,0 1,40 -1,40 Z"},
        {&StyleSheet::stopOnIcon, C::skyblue, C::blue, 3.0f, squareOutline},
        {&StyleSheet::exportIcon, C::white, none, 1.0f,
         "M0,7 L0,10 10,10 10,7 M5.5,7 L4.5,7 4.5,1.5 4,1.5 5,0 6,1.5 5.5,1.5 Z"},
        {&StyleSheet::importIcon, C::white, none, 1.0f,
         "M0,7 L0,10 10,10 10,7 M4.5,0 L5.5,0 5.5,5.5 6,5.5 5,7 4,5.5 4.5,5.5 Z"},
        {&StyleSheet::addIcon, C::white, none, 1.5f,
         "M5,12.75 L5,11.25 15,11.25 15,12.75 Z M9.25,7 L10.75,7 10.75,17 9.25,17 Z"},
        {&StyleSheet::shareIcon, scheme.text, scheme.base, 1.0f,
         "M20,2.5 L2.5,10 20,22.5 M2.5,10 C3.875,10 5,11.125 5,12.5 5,13.875 3.875,15 2.5,15 "
         "1.125,15 0,13.875 0,12.5 0,11.125 1.125,10 2.5,10 Z M22.5,0 C23.875,0 25,1.125 25,2.5 "
         "25,3.875 23.875,5 22.5,5 21.125,5 20,3.875 20,2.5 20,1.125 21.125,0 22.5,0 Z M22.5,20 "
         "C23.875,20 25,21.125 25,22.5 25,23.875 23.875,25 22.5,25 21.125,25 20,23.875 20,22.5 "
         "20,21.125 21.125,20 22.5,20 Z"},
        {&StyleSheet::closeIcon, scheme.text, none, 6.0f, "M0,0 L25,25 M0,25 L25,0"},
        {&StyleSheet::syncIcon, C::darkgreen, none, 3.0f, syncOutline},
        {&StyleSheet::syncTextIcon, scheme.text, none, 3.0f, syncOutline},
        {&StyleSheet::syncOnIcon, C::yellowgreen, none, 3.0f, syncOutline},
        {&StyleSheet::targetIcon, C::white, none, 2.0f, targetOutline},
        {&StyleSheet::targetTextIcon, scheme.text, none, 2.0f, targetOutline},
        {&StyleSheet::targetOnIcon, C::yellowgreen, none, 2.0f, targetOutline},
        {&StyleSheet::noneIcon, scheme.text, none, 4.0f, slashedCircleOutline},
        {&StyleSheet::muteIcon, C::red, none, 3.0f, slashedCircleOutline},
        {&StyleSheet::rampIcon, scheme.light, none, 4.0f, rampOutline},
        {&StyleSheet::rampOnIcon, C::goldenrod, none, 4.0f, rampOutline},
        {&StyleSheet::swapIcon, C::lightpink, none, 1.0f, "M0,5 L30,5 25,8 M30,0 L0,0 5,-3"},
        {&StyleSheet::forwardIcon, scheme.text, none, 3.0f, forwardOutline},
        {&StyleSheet::forwardOnIcon, C::lightblue, none, 3.0f, forwardOutline},
        {&StyleSheet::backIcon, scheme.text, none, 3.0f, backOutline},
        {&StyleSheet::backOnIcon, C::lightblue, none, 3.0f, backOutline},
        {&StyleSheet::windowIcon, scheme.text, none, 1.0f, "M0,20 L0,0 20,0 20,20 Z M5,15 L5,5 15,5 15,15 Z"},
        {&StyleSheet::listIcon, C::grey, none, 4.0f, listOutline},
        {&StyleSheet::listOnIcon, C::gold, none, 4.0f, listOutline},
        {&StyleSheet::menuIcon, C::lightblue, C::lightblue, 1.5f,
         "M0,2 L0,-2 25,-2 25,2 Z M0,12 L0,8 25,8 25,12 Z M0,22 L0,18 25,18 25,22 Z"},
        {&StyleSheet::packIcon, C::grey, alpha (C::grey, 0x54), 2.0f, packOutline},
        {&StyleSheet::packOnIcon, C::lemonchiffon, alpha (C::lemonchiffon, 0x80), 2.0f, packOutline},
        {&StyleSheet::arrowUpIcon, C::white, none, 5.0f, arrowUpOutline},
        {&StyleSheet::arrowRightIcon, C::white, none, 5.0f, "M0,10 L10,10 M10,5 L15,10 10,15 Z"},
        {&StyleSheet::arrowUpOnIcon, C::goldenrod, none, 5.0f, arrowUpOutline},
        {&StyleSheet::arrowDownIcon, C::white, none, 5.0f, arrowDownOutline},
        {&StyleSheet::arrowDownOnIcon, C::goldenrod, none, 5.0f, arrowDownOutline},
        {&StyleSheet::homeIcon, C::lightblue, alpha (C::lightblue, 0x4C), 2.0f, homeOutline},
        {&StyleSheet::homeOnIcon, C::gold, alpha (C::gold, 0x4C), 5.0f, homeOutline},
        {&StyleSheet::starIcon, C::lightblue, alpha (C::lightblue, 0x80), 2.0f,
         "M0,-10 L1.9524769,-4.05436 7.818315,-6.234898 4.3871756,-1.0013438 9.749279,2.2252095 "
         "3.518242,2.805704 4.338836,9.009689 -3.934025e-07,4.5 -4.3388376,9.009688 "
         "-3.5182424,2.8057032 -9.749279,2.2252102 -4.3871756,-1.0013447 -7.818313,-6.2349005 "
         "-1.9524748,-4.054361 Z"},
        {&StyleSheet::keyboardIcon, C::lightgreen, none, 1.0f,
         "M0,15 L0,0 8,0 8,15 Z M8,15 L8,0 16,0 16,15 Z M16,15 L16,0 24,0 24,15 Z M6,0 L10,0 10,6 "
         "6,6 Z M14,0 L18,0 18,6 14,6 Z"},
        {&StyleSheet::speakerIcon, C::salmon, C::salmon.withBrightness (0.5f), 1.5f,
         "M5,5 L0,5 0,15 5,15 10,20 10,0 Z"},
        {&StyleSheet::gridIcon, scheme.text, none, 1.0f,
         "M0,2 C0,0.9 0.9,0 2,0 L13,0 C14.1,0 15,0.9 15,2 L15,13 C15,14.1 14.1,15 13,15 L2,15 "
         "C0.9,15 0,14.1 0,13 Z M4.75,0 L5.25,0 5.25,15 4.75,15 Z M0,5.25 L0,4.75 15,4.75 15,5.25 "
         "Z M9.75,0 L10.25,0 10.25,15 9.75,15 Z M0,10.25 L0,9.75 15,9.75 15,10.25 Z"},
        // The two lone points keep the plus centred in a 20 x 20 box when it is scaled to fit.
        {&StyleSheet::plusIcon, scheme.highlight, alpha (scheme.highlight, 0), 0.0f,
         "M0,0 M20,20 M9,5 L11,5 11,15 9,15 Z M5,11 L5,9 15,9 15,11 Z"},
        {&StyleSheet::crossIcon, C::lightblue, none, 2.0f,
         "M-0.70710677,0.70710677 L0.70710677,-0.70710677 10.707107,9.292893 9.292893,10.707107 Z "
         "M0.70710677,10.707107 L-0.70710677,9.292893 9.292893,-0.70710677 10.707107,0.70710677 Z"},
        {&StyleSheet::folderIcon, C::white, none, 1.5f, "M0,3 L3,0 8,0 11,3 20,3 20,20 0,20 Z"},
        {&StyleSheet::fileIcon, C::white, none, 1.0f, "M0,0 L6,0 6,4 10,4 10,12 0,12 Z M6,0 L10,4"},
        // The shackle is a band whose outer edge is the semicircle from (2, 8) to (18, 8); its
        // legs reach down into the body, so that only the band is filled.
        {&StyleSheet::lockIcon, C::gold, alpha (C::gold, 0x80), 2.0f,
         "M0,32 L0,12 20,12 20,32 Z M2,12 L2,8 2.153718,6.439276 2.608964,4.938533 "
         "3.3482437,3.5554376 4.343147,2.343145 5.55544,1.3482418 6.9385314,0.60896397 "
         "8.4392805,0.15371704 10,0 11.560723,0.153718 13.061469,0.60896444 14.444563,1.3482442 "
         "15.656857,2.3431478 16.651756,3.5554376 17.391037,4.938536 17.846283,6.439278 "
         "18,8.000001 18,12 15,12 15,8 14.903927,7.024549 14.619398,6.086583 14.157349,5.2221484 "
         "13.535535,4.464467 12.777852,3.8426528 11.913418,3.3806028 10.975452,3.0960736 10,3 "
         "9.02455,3.0960732 8.086582,3.3806024 7.22215,3.8426514 6.464467,4.4644656 "
         "5.8426523,5.2221484 5.3806024,6.086583 5.0960736,7.0245476 5,7.9999995 5,12 Z"},
        {&StyleSheet::dollarIcon, C::green, C::green, keep, nullptr},
        {&StyleSheet::checkIcon, C::green, C::green, keep,
         "M-0.70710677,5.7071066 L0.70710677,4.2928934 5.7071066,9.292893 4.2928934,10.707107 Z "
         "M5.8944273,10.447213 L4.1055727,9.552787 9.105573,-0.4472136 10.894427,0.4472136 Z"},
        {&StyleSheet::searchIcon, C::white, none, 1.0f,
         "M5,0 C7.75,0 10,2.25 10,5 10,7.75 7.75,10 5,10 2.25,10 0,7.75 0,5 0,2.25 2.25,0 5,0 Z "
         "M7,7 L15,15"},
        // The lens is cut out of the body.
        {&StyleSheet::cameraIcon, keep, C::deepskyblue.withSaturation (0.6f), keep,
         "M0,0 L0,30 50,30 50,0 40,0 35,-10 15,-10 10,0 0,0 Z M25,5 C30.5,5 35,9.5 35,15 35,20.5 "
         "30.5,25 25,25 19.5,25 15,20.5 15,15 15,9.5 19.5,5 25,5 Z",
         Winding::evenOdd},
        {&StyleSheet::domeIcon, C::white, alpha (C::lightgrey, 0x99), 2.0f,
         "M5,20 L4.5453796,19.430862 4.129196,18.833044 3.753252,18.209139 3.419176,17.561846 "
         "3.128417,16.893972 2.8822346,16.208416 2.681696,15.508144 2.5276709,14.796195 "
         "2.420827,14.075653 2.3616266,13.349643 2.3503265,12.621313 2.3869772,11.893815 "
         "2.4714184,11.170306 2.603283,10.453923 2.7820015,9.747768 3.0067987,9.054903 "
         "3.0068,9.0549 3.0957217,8.143579 3.3028321,7.2516594 3.624589,6.3944016 "
         "4.0554857,5.5864763 4.5881505,4.8417053 5.2134686,4.172832 5.920742,3.5913 "
         "6.697869,3.1070595 7.531554,2.728395 8.407531,2.4617872 9.310813,2.3117962 "
         "10.225945,2.2809892 11.137269,2.3698926 12.029193,2.5769858 12.8864565,2.898726 "
         "13.694389,3.329606 14.439171,3.862256 15.108058,4.487562 15.689604,5.194824 "
         "16.173859,5.9719415 16.55254,6.8056192 16.819164,7.6815896 16.969173,8.584869 "
         "17,9.500001 17,9.5 17.529125,9.995653 18.024319,10.525211 18.48341,11.086353 "
         "18.904392,11.676626 19.28542,12.293444 19.624828,12.934107 19.921127,13.59581 "
         "20.173025,14.275659 20.379417,14.970676 20.539398,15.67782 20.65227,16.393995 "
         "20.717537,17.116066 20.734917,17.840872 20.704327,18.56524 20.625908,19.286003 "
         "20.5,20.000002 20.5,20 Z",
         Winding::evenOdd},
        {&StyleSheet::bookIcon, C::white, none, 1.0f, "M0,0 L0,17 14,20 14,3 Z M3,0 L18,3 18,17",
         Winding::evenOdd},
        {&StyleSheet::userIcon, C::white, alpha (C::white, 0x80), 2.0f,
         "M5,1 C6.375,1 7.5,2.125 7.5,3.5 7.5,4.875 6.375,6 5,6 3.625,6 2.5,4.875 2.5,3.5 "
         "2.5,2.125 3.625,1 5,1 Z M0,15 L0.09607363,14.024548 0.38060236,13.086583 "
         "0.8426523,12.222149 1.4644668,11.464466 2.2221498,10.842651 3.0865822,10.380602 "
         "4.0245504,10.096073 5,10 5.975452,10.096073 6.913418,10.380603 7.777852,10.842653 "
         "8.535535,11.464467 9.157349,12.222149 9.619398,13.086585 9.903927,14.024549 10,15.000001",
         Winding::evenOdd},
        {&StyleSheet::envelopeIcon, C::orange, none, 1.0f, "M0,10 L2.5,0 6,5 10,5 15,10", Winding::evenOdd},
        {&StyleSheet::slidersIcon, C::white, none, 2.0f,
         "M5,0 L5,15 M3,6.5 L3,3.5 7,3.5 7,6.5 Z M12,0 L12,15 M10,14.5 L10,11.5 14,11.5 14,14.5 Z "
         "M19,0 L19,15 M17,9.5 L17,6.5 21,6.5 21,9.5 Z M26,0 L26,15 M24,11.5 L24,8.5 28,8.5 "
         "28,11.5 Z",
         Winding::evenOdd},
        {&StyleSheet::noiseIcon, keep, keep, keep, nullptr, Winding::evenOdd},
        {&StyleSheet::waveIcon, C::white, none, 2.0f,
         "M0,5 L0.09607363,4.0245476 0.38060236,3.086583 0.8426523,2.2221484 1.4644668,1.4644656 "
         "2.2221498,0.84265137 3.0865822,0.38060236 4.0245504,0.09607315 5,0 5.975452,0.09607363 "
         "6.913418,0.38060284 7.777852,0.8426528 8.535535,1.4644673 9.157349,2.2221484 "
         "9.619398,3.086585 9.903927,4.024549 10,5.000001 10.096073,5.9754515 10.380602,6.9134164 "
         "10.842651,7.777851 11.464466,8.535534 12.222149,9.157349 13.086582,9.619398 "
         "14.024549,9.903927 15,10 15.975451,9.903927 16.913418,9.619398 17.777851,9.157349 "
         "18.535534,8.535534 19.157349,7.777851 19.619398,6.913417 19.903927,5.975452 20,5",
         Winding::evenOdd},
        {&StyleSheet::lowPassIcon, keep, keep, keep, "M0,7 C7.5,7 10,0 12.5,0 15,0 18,30 20,30 L30,30"},
        {&StyleSheet::highPassIcon, keep, keep, keep,
         "M0,-23 C-7.5,-23 -10,-30 -12.5,-30 -15,-30 -18,0 -20,0 L-30,0"},
        {&StyleSheet::bandPassIcon, keep, keep, keep, "M0,10 L5,10 C10,10 15,0 20,0 25,0 30,10 35,10 L40,10"},
        {&StyleSheet::notchIcon, keep, keep, keep, "M0,20 L5,20 C10,20 15,30 20,30 25,30 30,20 35,20 L40,20"},
        {&StyleSheet::stepDownIcon, keep, keep, keep, "M0,0 L10,0 C11,0 11,10 12,10 L22,10"},
        {&StyleSheet::stepUpIcon, keep, keep, keep, "M0,20 L10,20 C11,20 11,10 12,10 L22,10"},
        {&StyleSheet::pulseIcon, keep, keep, keep,
         "M0,10 L10,10 C11,10 11,0 12,0 L15,0 C16,0 16,10 17,10 L27,10"},
    };
}

// Builds the path for one row, in the outline's own units. The path string comes first, then the
// two shapes made in code; a row that matches none of these gives an empty path. The typeface
// matters only for the dollar sign and may be null. The noise shape draws on JUCE's shared random
// generator, so two calls for that row give different paths.
juce::Path outlineOf (const Spec& spec, const juce::Typeface::Ptr& typeface)
{
    juce::Path p;
    // Tests for a null pointer, not for empty text. A row that has a string never reaches the
    // branches below, so giving the dollar or noise row a string would replace its generated
    // shape.
    if (spec.outline != nullptr)
    {
        // The assignment replaces the whole path, its winding flag included, which is why the
        // winding is set only at the end.
        p = juce::Drawable::parseSVGPath (spec.outline);
    }
    else if (spec.icon == &StyleSheet::dollarIcon)
    {
        // The typeface is taken directly, so that building icons never fills JUCE's typeface
        // cache with a face chosen by whichever look-and-feel is the default at that moment.
        const auto font = typeface != nullptr ? juce::Font (typeface).withHeight (25.0f) : juce::Font (25.0f);
        // The sign is turned into an outline here, so the finished icon is a plain path and needs
        // no font when it is drawn.
        juce::GlyphArrangement glyphs;
        // The two zeros are the left edge and the baseline. The glyph stands on y = 0 and
        // therefore lies mostly at negative y, unlike most of the path strings.
        glyphs.addLineOfText (font, "$", 0.0f, 0.0f);
        glyphs.createPath (p);
    }
    else if (spec.icon == &StyleSheet::noiseIcon)
    {
        // Starts on the middle line, y = 0, where the zigzag also ends.
        p.startNewSubPath (0.0f, 0.0f);
        // Forty points at x = 0 to 39. nextFloat gives 0 up to but not including 1, so y runs from
        // -100 to just under 100; 0.75, for example, gives 50. The first point is also at x = 0,
        // so the line begins with a vertical stroke.
        for (int i = 0; i < 40; ++i)
            p.lineTo ((float)i, 200.0f * juce::Random::getSystemRandom().nextFloat() - 100.0f);
        // Returns to the middle line two units after the last point. The path is then always 41
        // wide, whatever the random heights are.
        p.lineTo (41.0f, 0.0f);
        // Stretches the zigzag to exactly 200 x 100 at the origin; false lets the two axes scale
        // separately. Across, the factor is 200 / 41, about 4.9. Down, it depends on the heights
        // drawn: a span from -90 to 95 is 185 and shrinks by about 0.54. Every call thus gives the
        // same bounds, though the middle line need not land at 50.
        p.applyTransform (p.getTransformToScaleToFit (0.0f, 0.0f, 200.0f, 100.0f, false));
    }
    // Decides how overlapping parts fill. Under the even-odd rule a point inside both the camera's
    // body and its lens counts twice and stays empty, whichever way the two are drawn. Under the
    // non-zero rule, overlapping parts drawn in the same direction stay filled, as where the two
    // bars of a plus cross.
    p.setUsingNonZeroWinding (spec.winding == Winding::nonZero);
    return p;
}
} // namespace StyleIcons
