/*
 * Turns a clip's first channel into spectra, band energies, onsets and a picture, and up to two
 * channels into a tempo and beat grid. run drives the stages on the analysis thread:
 * computeSpectra fills the per-frame arrays that findOnsets and drawPicture read, while findTempo
 * works from the samples. scanNotes is a separate pass on the calling thread that replaces the
 * same data with note levels. Stops arrive through abortFlag and the thread's exit signal.
 * Pictures are built privately, swapped in under imageLock and announced by a change message.
 */
#include "sampler/TrackAnalyzer.h"

#include "sampler/SamplePlayer.h"

#include <cmath>
#include <vector>

namespace
{
/** Band limits as fractions of n / 2: above highBandStart high, above midBandStart middle. */
constexpr double highBandStart = 0.1;
constexpr double midBandStart = 0.01;
/** A band's flux counts as an onset at this multiple of its RMS. */
constexpr double onsetThreshold = 1.5;
// Weights add up over the bands that fire: low and high together give 1.6, all three 1.9, the
// middle band alone 0.3.
constexpr double lowWeight = 1.0, midWeight = 0.3, highWeight = 0.6;
/** Bins transformed between two looks at the abort request. */
constexpr int abortCheckBins = 8;

/** The sum of term (v) over count values, in four running sums so that the loop vectorises. */
template <typename Term> auto sumOf (const float* values, int count, Term term)
{
    // The sums take the type that term returns, so the band energies add up in float and the
    // deviation in double.
    decltype (term (0.0f)) partial[4] = {};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int j = 0; j < 4; ++j)
            partial[j] += term (values[i + j]);
    // The remainder goes into the first sum: of 10 values, 0 to 7 fill the four sums and 8 and 9
    // land here.
    for (; i < count; ++i)
        partial[0] += term (values[i]);
    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

/** The population standard deviation of count values (0 for none), in two passes. */
double standardDeviation (const float* values, int count)
{
    if (count <= 0)
        return 0.0;
    const double mean = sumOf (values, count, [] (float v) { return (double)v; }) / count;
    // The mean has to be complete before this pass. For 1 and 3 it is 2, the squared distances sum
    // to 2, and the result is sqrt (2 / 2) = 1.
    return std::sqrt (sumOf (values, count, [mean] (float v) { return (v - mean) * (v - mean); }) / count);
}

} // namespace

SpectralData::SpectralData()
{
    frames.ensureStorageAllocated (16);
    frameSpread.ensureStorageAllocated (16);
}

//==============================================================================
TrackAnalyzer::TrackAnalyzer (SamplePlayer& ownerToServe)
    : juce::Thread ("Track Analysis Thread"), owner (ownerToServe),
      spectrogram (juce::Image::ARGB, imageWidth, imageHeight, true)
{
    fft.setRunning (false);
    fft.setResolution (frameSize);
}

TrackAnalyzer::~TrackAnalyzer()
{
    // Raised before the wait so that the bin loop and the tempo estimator, which poll it, give up
    // early; the thread uses members that are about to be destroyed.
    abortFlag = true;
    stopThread (1000);
}

juce::Image TrackAnalyzer::getSpectrogram() const
{
    // The lock covers only the copying of the image handle. That is enough because a published
    // picture is replaced by a new one, not redrawn.
    const juce::ScopedLock sl (imageLock);
    return spectrogram;
}

void TrackAnalyzer::clear()
{
    // The thread has to be gone before the data below is emptied, since run writes some of it
    // without a lock. The flag stays raised until run or scanNotes lowers it.
    abortFlag = true;
    if (isThreadRunning())
        stopThread (2000);
    {
        const juce::ScopedLock sl (imageLock);
        spectrogram = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
    }
    data.beatGrid.clear();
    data.beats.clear();
    data.frames.clear();
    data.tempo = 0.0f;
    sendChangeMessage();
}

void TrackAnalyzer::analyse()
{
    if (isThreadRunning())
        return;
    clear();
    startThread();
}

void TrackAnalyzer::run()
{
    auto& clip = *owner.clip;
    // Leaves before data is replaced and without a change message, so the cleared state from
    // analyse stays.
    if (clip.loading.load() || clip.buffer.getNumSamples() < 1 || clip.buffer.getNumChannels() < 1)
        return;

    data = SpectralData();
    // clear leaves the flag raised, so it is lowered for this analysis. A stop requested just
    // before this line is still noticed through threadShouldExit.
    abortFlag = false;
    const double rate = transport->getSampleRate();
    // A remainder shorter than a frame is dropped: 44100 samples give 88 frames and leave 100
    // samples out.
    const int numFrames = clip.buffer.getNumSamples() / frameSize;
    tempoEstimator.prepare (clip.buffer.getNumSamples(), rate);
    data.beatGrid.ensureStorageAllocated ((int)tempoEstimator.getGridCapacity());
    computeSpectra (clip.buffer.getReadPointer (0), numFrames);

    if (!threadShouldExit())
        findOnsets();
    if (!threadShouldExit() && !abortFlag.load())
        findTempo (rate);

    // A clip shorter than one frame has no spectra, and drawPicture would index frame 0 of an
    // empty array.
    const bool drawn = !threadShouldExit() && !abortFlag.load() && !data.frames.isEmpty();
    if (drawn)
        drawPicture();
    sendChangeMessage();
    if (drawn)
        sendChangeMessage();
}

void TrackAnalyzer::computeSpectra (const float* samples, int numFrames)
{
    const int n = fft.getFftSize();
    // Only bins below n / 2 are kept, 250 of them for n = 500.
    const int bins = n / 2;
    // Bins above these belong to the high and the middle band.
    const double highStart = n * highBandStart * 0.5, midStart = n * midBandStart * 0.5;
    // Adding 1 to the floor gives the first bin strictly above a limit. For n = 500 the limits are
    // 2.5 and 25, so low is bins 0 to 2, middle 3 to 25 and high 26 to 249. The clamping keeps the
    // starts in order, so no band gets a negative count.
    const int firstMid = juce::jlimit (0, bins, (int)std::floor (midStart) + 1);
    const int firstHigh = juce::jlimit (firstMid, bins, (int)std::floor (highStart) + 1);
    const int bandStarts[4] = {0, firstMid, firstHigh, bins};

    data.frames.ensureStorageAllocated (numFrames);
    for (auto* a :
         {&data.lowEnergy, &data.midEnergy, &data.highEnergy, &data.lowFlux, &data.midFlux, &data.highFlux})
        a->ensureStorageAllocated (numFrames);

    // Starting from zero makes the first frame's flux equal to its whole energy, so a clip that
    // begins loudly can have an onset at position 0.
    float previous[3] = {0.0f, 0.0f, 0.0f};
    for (int f = 0; f < numFrames; ++f)
    {
        if (abortFlag.load (std::memory_order_relaxed) || threadShouldExit())
            return;
        // The stride is the transform size while run counted frames by frameSize; the two must
        // stay equal or the last frames would read past the clip. The offset is computed in size_t
        // so that it cannot overflow an int.
        fft.transformFrame (samples + (size_t)f * (size_t)n);
        const auto* spectrum = fft.getSpectrum();

        SpectralData::FFTData frame;
        frame.magnitudes.resize (bins);
        float* magnitudes = frame.magnitudes.getRawDataPointer();
        // The abort request is looked at every few bins, so that the bins vectorise.
        for (int start = 0; start < bins; start += abortCheckBins)
        {
            // Leaving here drops the unfinished frame, since nothing of it has been added yet.
            if (abortFlag.load (std::memory_order_relaxed))
                return;
            const int end = juce::jmin (bins, start + abortCheckBins);
            for (int k = start; k < end; ++k)
            {
                const double re = spectrum[k].r, im = spectrum[k].i;
                magnitudes[k] = (float)std::sqrt (re * re + im * im);
            }
        }

        float energy[3] = {0.0f, 0.0f, 0.0f};
        for (int band = 0; band < 3; ++band)
            energy[band] = sumOf (magnitudes + bandStarts[band], bandStarts[band + 1] - bandStarts[band],
                                  [n] (float m) { return m / (float)n; });

        // The frame and its six band values are added together with no exit in between, so index f
        // means the same frame in all these arrays; findOnsets relies on that.
        data.frames.add (std::move (frame));
        data.lowEnergy.add (energy[0]);
        data.midEnergy.add (energy[1]);
        data.highEnergy.add (energy[2]);
        data.lowFlux.add (energy[0] - previous[0]);
        data.midFlux.add (energy[1] - previous[1]);
        data.highFlux.add (energy[2] - previous[2]);
        std::copy (energy, energy + 3, previous);
    }
}

void TrackAnalyzer::findOnsets()
{
    // Held through the whole loop because merging takes the last onset out before putting the
    // combined one back, and a reader copying in between would miss it.
    const juce::ScopedLock beatsLock (data.beats.getLock());
    const juce::ScopedLock gridLock (data.beatGrid.getLock());

    const int n = data.lowEnergy.size();
    if (n == 0)
        return;

    // Falls in energy count towards the RMS as much as rises. Fluxes 2, 0, 0, 0 have an RMS of 1
    // and a threshold of 1.5, so only the first frame passes.
    auto threshold = [n] (const juce::Array<float>& flux)
    {
        float sum = 0.0f;
        for (float v : flux)
            sum += v * v / (float)n;
        return onsetThreshold * std::sqrt (sum);
    };
    const double lowThreshold = threshold (data.lowFlux), midThreshold = threshold (data.midFlux),
                 highThreshold = threshold (data.highFlux);

    const int size = fft.getFftSize();
    float previousOnset = 0.0f;
    for (int f = 0; f < n; ++f)
    {
        if (threadShouldExit())
            return;
        const int x = size * f;

        const auto& magnitudes = data.frames.getReference (f).magnitudes;
        const double spread = standardDeviation (magnitudes.begin(), magnitudes.size());
        // Added before any frame is skipped, which keeps one spread per frame.
        data.frameSpread.add ((float)spread);

        SpectralData::Beat beat;
        beat.lowBand = data.lowFlux[f] >= lowThreshold;
        beat.midBand = data.midFlux[f] >= midThreshold;
        beat.highBand = data.highFlux[f] >= highThreshold;
        double weight = beat.lowBand ? lowWeight : 0.0;
        if (beat.midBand)
            weight += midWeight;
        if (beat.highBand)
            weight += highWeight;
        beat.strength = (float)spread * (float)weight;
        // In a silent clip the thresholds are 0 and each band passes with flux 0, but the spread
        // is 0 too, so the strength drops the frame here. The negated test also drops NaN.
        if (!(beat.strength > 0.0f))
            continue;

        beat.position = x;
        // Onsets less than two frames apart become one at their midpoint. With frames of 500,
        // onsets at 5000 and 5500 merge to 5250, and another at 6000 moves that to 5625; a gap of
        // exactly 1000 stays separate. The band flags are those of the later frame.
        if (!data.beats.isEmpty() && 2.0f * (float)size > (float)x - previousOnset)
        {
            const auto last = data.beats.removeAndReturn (data.beats.size() - 1);
            beat.position = (x + last.position) / 2;
            beat.strength += last.strength;
        }

        // Searching from the end is cheap: frames come in rising order and a midpoint lies beyond
        // the onset it replaces, so the place is normally the end.
        int at = data.beats.size();
        while (at > 0 && data.beats.getReference (at - 1).position > beat.position)
            --at;
        if (at > 0 && data.beats.getReference (at - 1).position == beat.position)
            data.beats.set (at - 1, beat);
        else
            data.beats.insert (at, beat);
        // The frame's own position is kept, not the merged one, so a run of neighbouring onsets
        // keeps chaining into one.
        previousOnset = (float)x;
    }
}

void TrackAnalyzer::findTempo (double rate)
{
    const auto& buffer = owner.clip->buffer;
    // For a mono clip both pointers refer to channel 0, and numChannels tells the estimator to
    // count it once.
    const float* channels[2] = {buffer.getReadPointer (0),
                                buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1))};
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    const bool finished = tempoEstimator.analyse (channels, numChannels, buffer.getNumSamples(),
                                                  [this] { return abortFlag.load() || threadShouldExit(); });
    const double found = tempoEstimator.getTempo();
    // A stopped run or one without a usable tempo leaves both tempo values and the grid untouched;
    // the negated comparisons reject NaN as well.
    if (!finished || !(found > 0.0) || !(rate > 0.0))
        return;
    data.tempo = (float)found;
    owner.clipTempo = (double)data.tempo;
    const juce::ScopedLock sl (data.beatGrid.getLock());
    for (int position : tempoEstimator.getGrid())
        data.beatGrid.add (position);
}

void TrackAnalyzer::drawPicture()
{
    juce::Image picture (juce::Image::ARGB, imageWidth, imageHeight, true);
    const int numFrames = data.frames.size();
    const int bins = fft.getFftSize() / 2;

    // Row r is purple with its hue turned by -r / height; at a fixed hue and saturation the
    // colour scales with its brightness, so each row's colour at full brightness is kept.
    struct RowColour
    {
        float red, green, blue;
        int bin;
    };
    std::vector<RowColour> rows ((size_t)imageHeight);
    // Several bins can fall between rows: with 250 bins and 200 rows, row 3 shows bin 3, row 4
    // shows bin 5 and the top row shows bin 248.
    for (int r = 0; r < imageHeight; ++r)
    {
        const auto c = juce::Colours::purple.withBrightness (1.0f).withRotatedHue (-(float)r / imageHeight);
        rows[(size_t)r] = {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), r * bins / imageHeight};
    }

    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
    for (int x = 0; x < imageWidth; ++x)
    {
        // A stop still publishes the columns drawn so far; clear waits for the thread and then
        // puts a blank picture in their place.
        if (threadShouldExit())
            break;
        // Widened to 64 bits because the product could overflow an int for a very long clip. With
        // 88 frames, column 500 shows frame 44 and column 999 frame 87.
        const int f = (int)((juce::int64)x * numFrames / imageWidth);
        const juce::ScopedLock sl (data.frames.getLock());
        const auto& magnitudes = data.frames.getReference (f).magnitudes;
        for (int r = 0; r < imageHeight; ++r)
        {
            const auto& row = rows[(size_t)r];
            const float m = magnitudes[row.bin];
            // The square root lifts faint bins: a magnitude of 0.25 gives brightness 0.5, and 1 or
            // more is full.
            const float brightness = juce::jlimit (0.0f, 1.0f, std::sqrt (juce::jmax (0.0f, m)));
            auto* pixel =
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, imageHeight - 1 - r));
            // The pixel format is premultiplied; at alpha 255 that equals the plain colour, so the
            // components are written unscaled.
            pixel->setARGB (255, (juce::uint8)juce::roundToInt (row.red * brightness * 255.0f),
                            (juce::uint8)juce::roundToInt (row.green * brightness * 255.0f),
                            (juce::uint8)juce::roundToInt (row.blue * brightness * 255.0f));
        }
    }
    const juce::ScopedLock sl (imageLock);
    spectrogram = picture;
}

bool TrackAnalyzer::scanNotes()
{
    const auto* clip = owner.clip.get();
    if (isThreadRunning() || clip == nullptr || clip->loading.load() || owner.recording.load())
        return false;

    data = SpectralData();
    abortFlag = false;
    const auto& buffer = clip->buffer;
    const int n = fft.getFftSize();
    const int numFrames = (buffer.getNumChannels() > 0 && n > 0) ? buffer.getNumSamples() / n : 0;
    const int numNotes = FFTKiss::getNumNotes (firstScannedNote, scannedNotesEnd, 1);
    const double rate = transport->getSampleRate();

    data.frames.ensureStorageAllocated (numFrames);
    for (int i = 0; i < numFrames && !abortFlag.load (std::memory_order_relaxed); ++i)
    {
        fft.transformFrame (buffer.getReadPointer (0, i * n));
        // Only noteLevels is filled. magnitudes stays empty, so drawPicture cannot be used on
        // frames from this scan.
        SpectralData::FFTData frame;
        frame.noteLevels.resize (numNotes);
        FFTKiss::noteResponseOf (fft.getSpectrum(), n, firstScannedNote, scannedNotesEnd, 1, rate,
                                 frame.noteLevels.getRawDataPointer(), numNotes);
        data.frames.add (std::move (frame));
    }
    // With no frame this keeps the old picture although data has been replaced; the message and
    // the true result follow all the same.
    drawNotePicture();
    sendChangeMessage();
    return true;
}

void TrackAnalyzer::drawNotePicture()
{
    const auto current = getSpectrogram();
    const int w = current.getWidth(), h = current.getHeight();
    // Held to the end of the method, so imageLock is taken inside it. Code that holds imageLock
    // must not go on to take the frames' lock, or the two could deadlock.
    const juce::ScopedLock sl (data.frames.getLock());
    const int numFrames = data.frames.size();
    const int numValues = numFrames > 0 ? data.frames.getReference (0).noteLevels.size() : 0;
    if (w <= 0 || h <= 0 || numFrames == 0 || numValues == 0)
        return;

    juce::Image picture (juce::Image::ARGB, w, h, true);
    {
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        for (int x = 0; x < w; ++x)
        {
            const auto& levels = data.frames.getReference ((int)((juce::int64)numFrames * x / w)).noteLevels;
            for (int k = 0; k < h; ++k)
            {
                const float value = levels[(int)((juce::int64)numValues * k / h)];
                // A level of 1 gives half brightness. Infinite and NaN levels are caught first, as
                // they have no usable brightness.
                pixels.setPixelColour (x, h - 1 - k,
                                       std::isfinite (value)
                                           ? juce::Colours::grey.withBrightness (value * 0.5f)
                                           : juce::Colours::black);
            }
        }
    }
    const juce::ScopedLock il (imageLock);
    spectrogram = picture;
}
