// The RBJ wrapper forms, compiled once here for every user of the library.
#include "dsp_filters/RBJ.h"

DSP_FILTER_WRAPPER_FORMS (, Dsp::RBJ::Design::LowPass)
DSP_FILTER_WRAPPER_FORMS (, Dsp::RBJ::Design::HighPass)
DSP_FILTER_WRAPPER_FORMS (, Dsp::RBJ::Design::BandPass1)
DSP_FILTER_WRAPPER_FORMS (, Dsp::RBJ::Design::BandPass2)
DSP_FILTER_WRAPPER_FORMS (, Dsp::RBJ::Design::BandStop)
DSP_FILTER_WRAPPER_FORMS (, Dsp::RBJ::Design::LowShelf)
DSP_FILTER_WRAPPER_FORMS (, Dsp::RBJ::Design::HighShelf)
DSP_FILTER_WRAPPER_FORMS (, Dsp::RBJ::Design::BandShelf)
DSP_FILTER_WRAPPER_FORMS (, Dsp::RBJ::Design::AllPass)
