/*
 * Draws the analysis of a response as two stacked plots in one image. The entry point at the end
 * fixes a single time span from the broadband curve and hands it to both plots, which have the
 * same left edge and width, so their time axes line up. Space is carved off one rectangle from top
 * to bottom, and the order of those cuts is the layout. Each plot draws its labels outside its own
 * rectangle, in margins that the caller has to leave free. The last step coarsens the colours of
 * the finished image.
 */
#include "ImpulseResponsePicture.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
const juce::Colour backgroundColour (0xff12161b);
const juce::Colour gridColour (0xff2b333c);
const juce::Colour textColour (0xffd9dfe5);
const juce::Colour mutedColour (0xff8794a0);

// Low bands warm, high bands cool; the whole band in white.
const juce::Colour bandColours[] { juce::Colour (0xffe5574b), juce::Colour (0xfff08c3a), juce::Colour (0xffe6c547),
                                   juce::Colour (0xff7ccb6b), juce::Colour (0xff47bccb), juce::Colour (0xff5b87e3),
                                   juce::Colour (0xffa472e3) };

// Bottom of the decay plot in dB. It also decides where timeSpan() ends the time axis, so a lower
// floor gives a longer picture as well as a deeper one.
constexpr double curveFloorDb = -100.0;
// Bottom of the colour scale. With steps of 6 dB it gives 21 levels, from -120 to 0.
constexpr double spectrumFloorDb = -120.0;

// A centre of zero or less stands for the whole band. Kilohertz are rounded to whole numbers,
// which suits octave centres such as 4000, but 1250 would read "1 kHz".
juce::String bandName (double centreHz)
{
    if (centreHz <= 0.0)
        return "broadband";
    return centreHz < 1000.0 ? juce::String (juce::roundToInt (centreHz)) + " Hz"
                             : juce::String (juce::roundToInt (centreHz / 1000.0)) + " kHz";
}

// An empty value means the analysis has no figure for the band, and it shows as a dash so that it
// is not taken for zero.
juce::String seconds (const std::optional<double>& value)
{
    return value.has_value() ? juce::String (*value, 2) + " s" : juce::String ("-");
}

// A tick spacing of 1, 2 or 5 times a power of ten that gives at most `ticks` ticks.
double tickStep (double span, int ticks)
{
    // The span must be above zero because of the logarithm; timeSpan() sees to that. For 3.2 s and
    // 10 ticks the raw step is 0.32 and the power 0.1, so 0.1 and 0.2 are too small and 0.5 is
    // taken.
    const auto raw = span / ticks;
    const auto power = std::pow (10.0, std::floor (std::log10 (raw)));
    for (const auto m : { 1.0, 2.0, 5.0 })
        if (m * power >= raw)
            return m * power;
    // Reached when the raw step lies above 5 times the power: a span of 7 gives 0.7, which rounds
    // up to 1.
    return 10.0 * power;
}

// How long the picture runs: until the whole band's curve reaches the floor of the plot, or the
// end of the response.
double timeSpan (const ImpulseResponseAnalysis& analysis)
{
    const auto& curve = analysis.getBroadband().decayDb;
    auto points = curve.size();
    for (size_t i = 0; i < curve.size(); ++i)
        if (curve[i] <= curveFloorDb)
        {
            // Adds a tenth as margin, so the curve meets the floor a little before the right edge:
            // floor reached at point 500 gives 551 points, or fewer if the curve ends sooner.
            points = std::min (curve.size(), i + i / 10 + 1);
            break;
        }
    // The minimum of 0.1 s also covers an empty curve. Both plots divide by the span, so it must
    // not be zero.
    return std::max (0.1, static_cast<double> (points) * ImpulseResponseAnalysis::curveStepSeconds);
}

void drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> plot, double span, bool labels)
{
    const auto step = tickStep (span, 10);
    // The small allowance keeps the tick at the very end of the span, where repeated adding of the
    // step may land a hair beyond it.
    for (auto t = 0.0; t <= span + 1.0e-9; t += step)
    {
        const auto x = plot.getX() + static_cast<float> (t / span) * plot.getWidth();
        g.setColour (gridColour);
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        if (labels)
        {
            g.setColour (mutedColour);
            // Decimals follow the step: one from 0.1 s up to below 1 s, two under that. The
            // shortest span of 0.1 s gives steps of 0.01 s, so two are enough.
            g.drawText (juce::String (t, step < 1.0 ? (step < 0.1 ? 2 : 1) : 0) + " s",
                        juce::Rectangle<float> (x - 30.0f, plot.getBottom() + 2.0f, 60.0f, 16.0f),
                        juce::Justification::centred);
        }
    }
}

// Paints from back to front: grid and axis, octave bands, the broadband curve, then the legend on
// top of them all.
void drawDecayCurves (juce::Graphics& g, juce::Rectangle<float> plot, const ImpulseResponseAnalysis& analysis, double span)
{
    g.setFont (13.0f);
    for (auto db = 0.0; db >= curveFloorDb; db -= 10.0)
    {
        // Both values are negative or zero, so the quotient runs from 0 at the top to 1 at the
        // floor: -40 dB lies 0.4 of the way down.
        const auto y = plot.getY() + static_cast<float> (db / curveFloorDb) * plot.getHeight();
        g.setColour (gridColour);
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        g.setColour (mutedColour);
        g.drawText (juce::String (juce::roundToInt (db)) + " dB",
                    juce::Rectangle<float> (plot.getX() - 58.0f, y - 8.0f, 52.0f, 16.0f), juce::Justification::centredRight);
    }
    drawTimeAxis (g, plot, span, true);

    auto curveOf = [&] (const ImpulseResponseAnalysis::Band& band, juce::Colour colour, float thickness) {
        juce::Path path;
        // The span comes from the broadband curve, so a band may hold fewer points than the span
        // covers; the smaller count keeps the index inside the band's data.
        const auto points =
            std::min (band.decayDb.size(), static_cast<size_t> (span / ImpulseResponseAnalysis::curveStepSeconds) + 1);
        // About one point per pixel: more only adds anti-aliased overdraw.
        const auto stride = std::max<size_t> (1, points / static_cast<size_t> (plot.getWidth()));
        // The stride is a whole number: on a plot 706 pixels wide, 1400 points give 1 and 2200
        // give 3, so up to about two points can share a pixel.
        for (size_t i = 0; i < points; i += stride)
        {
            const auto t = static_cast<double> (i) * ImpulseResponseAnalysis::curveStepSeconds;
            const auto db = std::max (curveFloorDb, static_cast<double> (band.decayDb[i]));
            const juce::Point<float> p (plot.getX() + static_cast<float> (t / span) * plot.getWidth(),
                                        plot.getY() + static_cast<float> (db / curveFloorDb) * plot.getHeight());
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
            // The point on the floor has been added already, so the line ends on the bottom edge
            // instead of running along it.
            if (db <= curveFloorDb)
                break;
        }
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness));
    };

    const auto& bands = analysis.getOctaveBands();
    // Seven colours are there, and an eighth band would start again at the first. The legend uses
    // the same index, which keeps swatch and curve in step.
    for (size_t i = 0; i < bands.size(); ++i)
        curveOf (bands[i], bandColours[i % std::size (bandColours)], 1.0f);
    curveOf (analysis.getBroadband(), textColour, 1.5f);

    // Legend: the band, its colour and its decay times.
    auto legend = juce::Rectangle<float> (plot.getRight() - 250.0f, plot.getY() + 8.0f, 242.0f,
                                          18.0f * static_cast<float> (bands.size() + 2));
    // Slightly transparent, so curves that pass behind the legend can still be made out.
    g.setColour (backgroundColour.withAlpha (0.85f));
    g.fillRect (legend.expanded (4.0f));
    g.setColour (mutedColour);
    auto row = legend.removeFromTop (18.0f);
    g.drawText ("band", row.removeFromLeft (100.0f), juce::Justification::centredLeft);
    g.drawText ("T30", row.removeFromLeft (70.0f), juce::Justification::centredRight);
    g.drawText ("EDT", row.removeFromLeft (70.0f), juce::Justification::centredRight);
    // Takes its row off the top of the shared legend rectangle, so the order of the calls is the
    // order of the rows. Swatch and name fill 16 + 84 pixels, the 100 of the header's first
    // column, which puts the figures under their headings.
    auto legendRow = [&] (const ImpulseResponseAnalysis::Band& band, juce::Colour colour) {
        auto r = legend.removeFromTop (18.0f);
        auto swatch = r.removeFromLeft (16.0f);
        g.setColour (colour);
        g.fillRect (swatch.withSizeKeepingCentre (12.0f, 3.0f));
        g.setColour (textColour);
        g.drawText (bandName (band.centreHz), r.removeFromLeft (84.0f), juce::Justification::centredLeft);
        g.drawText (seconds (band.t30), r.removeFromLeft (70.0f), juce::Justification::centredRight);
        g.drawText (seconds (band.edt), r.removeFromLeft (70.0f), juce::Justification::centredRight);
    };
    for (size_t i = 0; i < bands.size(); ++i)
        legendRow (bands[i], bandColours[i % std::size (bandColours)]);
    legendRow (analysis.getBroadband(), textColour);
}

// Level in dB (0 at the loudest cell, down to the floor) to colour: black through violet and red
// to yellow. Levels are quantised to 6 dB steps, which reads as contours and keeps the file small.
juce::Colour spectrumColour (double db)
{
    // Rounds down to the step below: -47 dB becomes -48, and x is then 1 - 0.4 = 0.6. Level 0 is
    // left to cells exactly as loud as the loudest.
    const auto level = std::floor (juce::jlimit (spectrumFloorDb, 0.0, db) / 6.0) * 6.0;
    const auto x = static_cast<float> (1.0 - level / spectrumFloorDb);
    // Used as a lookup table from 0 to 1 and not painted, so its end points are plain numbers and
    // not pixels.
    juce::ColourGradient map (juce::Colour (0xff0b0d12), 0.0f, 0.0f, juce::Colour (0xfffff3a0), 1.0f, 0.0f, false);
    map.addColour (0.35, juce::Colour (0xff3b1f6e));
    map.addColour (0.6, juce::Colour (0xffb8325a));
    map.addColour (0.82, juce::Colour (0xfff08c3a));
    return map.getColourAtPosition (x);
}

// Works in two passes, since a colour depends on the loudest cell and that is known once every
// cell has been measured. The first pass fills `levels`, the second turns them into an image with
// one pixel per cell, which is then enlarged.
void drawSpectrogram (juce::Graphics& g, juce::Rectangle<int> plot, const juce::AudioBuffer<float>& response,
                      const ImpulseResponseAnalysis& analysis, double span)
{
    // Frames of 2048 samples: at 48 kHz that is about 43 ms of sound and bins about 23 Hz apart.
    constexpr int order = 11;
    constexpr int size = 1 << order;
    const auto rate = analysis.getSampleRate();
    // The top of the axis stays at or below half the sample rate, beyond which there are no bins.
    const auto lowHz = 40.0, highHz = std::min (20000.0, rate / 2.0);

    juce::dsp::FFT fft (order);
    // Twice the transform size, because the FFT works in place and needs the second half as
    // working space.
    std::vector<float> frame (2 * size);
    std::vector<float> window (size);
    for (int i = 0; i < size; ++i)
        window[static_cast<size_t> (i)] =
            0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i) / size);

    // One spectrum per cell column, the frame centred on its time; each cell row takes the mean
    // power of its slice of the logarithmic frequency axis. Cells of 4 × 4 pixels keep the
    // speckle of a noise-like response, and with it the file, small.
    constexpr int cellWidth = 4, cellHeight = 4;
    // Whole cells only: a plot 706 pixels wide holds 176 columns and leaves 2 pixels over at the
    // right.
    const auto columns = plot.getWidth() / cellWidth, rows = plot.getHeight() / cellHeight;
    std::vector<double> levels (static_cast<size_t> (columns * rows), 0.0);
    double loudest = 0.0;
    std::vector<double> spectrum (size / 2 + 1);
    for (int c = 0; c < columns; ++c)
    {
        // The frames of a column's stretch of time are averaged, up to eight of them, which
        // calms the random spread of a noise-like tail.
        const auto from = analysis.getOnsetSample() + static_cast<int> (static_cast<double> (c) / columns * span * rate);
        const auto to = analysis.getOnsetSample() + static_cast<int> (static_cast<double> (c + 1) / columns * span * rate);
        // One frame for every 1024 samples in the column. At 48 kHz a span of 2 s has about 545
        // samples per column and still gets one frame; 10 s has about 2727 and gets two.
        const auto frames = juce::jlimit (1, 8, (to - from) / (size / 2));
        std::fill (spectrum.begin(), spectrum.end(), 0.0);
        for (int f = 0; f < frames; ++f)
        {
            // Spreads the frames evenly inside the column: two frames are centred at one quarter
            // and three quarters of it.
            const auto centre = from + (to - from) * (2 * f + 1) / (2 * frames);
            // The transform left its magnitudes here, and samples outside the response are skipped
            // below, so without clearing they would hold old data instead of silence.
            std::fill (frame.begin(), frame.end(), 0.0f);
            for (int i = 0; i < size; ++i)
            {
                const auto n = centre - size / 2 + i;
                if (n < 0 || n >= response.getNumSamples())
                    continue;
                // The channels are added without dividing by their number, as levels count only
                // relative to the loudest cell.
                float sum = 0.0f;
                for (int ch = 0; ch < response.getNumChannels(); ++ch)
                    sum += response.getSample (ch, n);
                frame[static_cast<size_t> (i)] = sum * window[static_cast<size_t> (i)];
            }
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);
            for (size_t bin = 0; bin < spectrum.size(); ++bin)
                spectrum[bin] += juce::square (static_cast<double> (frame[bin])) / frames;
        }

        for (int r = 0; r < rows; ++r)
        {
            // Row 0 starts at highHz and the last row ends at lowHz, each row covering the same
            // frequency ratio. At the bottom a row is narrower than a bin, so neighbouring rows
            // can share one.
            const auto frequencyAt = [&] (double row) { return highHz * std::pow (lowHz / highHz, row / rows); };
            const auto first = static_cast<int> (frequencyAt (r + 1) * size / rate);
            const auto last = std::max (first, static_cast<int> (frequencyAt (r) * size / rate));
            double power = 0.0;
            for (auto bin = first; bin <= std::min (last, size / 2); ++bin)
                power += spectrum[static_cast<size_t> (bin)];
            // The mean keeps wide rows from looking louder: at 48 kHz and 42 rows the top row
            // covers about 120 bins, the bottom row one.
            power /= std::max (1, std::min (last, size / 2) - first + 1);
            levels[static_cast<size_t> (r * columns + c)] = power;
            loudest = std::max (loudest, power);
        }
    }

    juce::Image cells (juce::Image::RGB, columns, rows, false, juce::SoftwareImageType());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const auto power = levels[static_cast<size_t> (r * columns + c)];
            // Zero power has no logarithm, and a silent response has no loudest cell to divide by;
            // both take the floor.
            const auto db = power > 0.0 && loudest > 0.0 ? 10.0 * std::log10 (power / loudest) : spectrumFloorDb;
            cells.setPixelAt (c, r, spectrumColour (db));
        }
    // Low quality enlarges without blending, so cells stay sharp and no colours between the steps
    // appear.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (cells,
                 plot.toFloat().withSize (static_cast<float> (columns * cellWidth), static_cast<float> (rows * cellHeight)),
                 juce::RectanglePlacement::stretchToFit);

    g.setFont (13.0f);
    for (const auto hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        if (hz > highHz)
            break;
        // The inverse of frequencyAt, measured over the height the cells really fill. With 20 kHz
        // at the top, 1 kHz lies ln 20 / ln 500 = 0.48 of the way down.
        const auto y =
            static_cast<float> (plot.getY() + std::log (highHz / hz) / std::log (highHz / lowHz) * rows * cellHeight);
        g.setColour (gridColour.withAlpha (0.8f));
        g.drawHorizontalLine (juce::roundToInt (y), static_cast<float> (plot.getX()), static_cast<float> (plot.getRight()));
        g.setColour (mutedColour);
        g.drawText (hz < 1000.0 ? juce::String (juce::roundToInt (hz)) + " Hz"
                                : juce::String (juce::roundToInt (hz / 1000.0)) + " kHz",
                    juce::Rectangle<float> (static_cast<float> (plot.getX()) - 58.0f, y - 8.0f, 52.0f, 16.0f),
                    juce::Justification::centredRight);
    }
    drawTimeAxis (g, plot.toFloat(), span, true);
}
} // namespace

juce::Image ImpulseResponsePicture::draw (const juce::AudioBuffer<float>& response, const ImpulseResponseAnalysis& analysis,
                                          const juce::String& title)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (backgroundColour);

    const auto span = timeSpan (analysis);
    auto area = image.getBounds().reduced (16);
    g.setColour (textColour);
    g.setFont (16.0f);
    g.drawText (title, area.removeFromTop (22), juce::Justification::centredLeft);

    g.setFont (13.0f);
    g.setColour (mutedColour);
    g.drawText ("energy decay per octave band (Schroeder), time from the onset", area.removeFromTop (20),
                juce::Justification::centredLeft);
    // Left margin for the dB and frequency labels of both plots, which start 58 pixels left of the
    // plot.
    area.removeFromLeft (62);
    auto curves = area.removeFromTop (270);
    curves.removeFromBottom (20);
    drawDecayCurves (g, curves.toFloat(), analysis, span);

    area.removeFromTop (8);
    g.setColour (mutedColour);
    // Shifted back over the left margin, so this caption starts below the first one.
    g.drawText ("spectrogram, 6 dB per colour step", area.removeFromTop (20).translated (-62, 0),
                juce::Justification::centredLeft);
    area.removeFromBottom (20);
    drawSpectrogram (g, area, response, analysis, span);

    // Anti-aliased edges and glyphs take most of the file; sixteen levels per channel look the
    // same and compress to about half.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            // Copies the upper four bits into the lower four, so 0xd9 becomes 0xdd while 0x00 and
            // 0xff stay as they are.
            const auto level = [] (juce::uint8 v) { return static_cast<juce::uint8> ((v & 0xf0) | (v >> 4)); };
            pixels.setPixelColour (x, y, juce::Colour (level (c.getRed()), level (c.getGreen()), level (c.getBlue())));
        }
    return image;
}
