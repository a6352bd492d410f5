// The editor and the visualiser drawn at fixed settings, levels, sizes and animation frames, and
// compared with reference pictures in Tests/Pictures/. The references were drawn by the plain
// drawing code that paints every layer on every frame; the editor now keeps layers and repaints
// only what changes, and must still look the same.
//
// NIMBARA_WRITE_PICTURES=FOLDER writes what this code draws into FOLDER instead of comparing.
#include "EditorTestSupport.h"
#include "PngFile.h"
#include "ProcessorHarness.h"

#include "Editor/Visualizer/ReverbVisualizerComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace EditorTest;

namespace
{
struct PictureCase
{
    const char* name;
    const char* component; // "editor" or "visualizer"
    int mode;
    float epic, level;
    int width, height;
    float pixelScale;
};

// Each mode meets each Epic Engine amount and each level once (a Latin square), at 100 %; the
// diagonal again at 200 %, by the window's size (as a host's larger window) and, for one case,
// by the pixel scale (as a high-density screen).
const PictureCase cases[] = {
    { "visualizer-room-e0-l0", "visualizer", 0, 0.0f, 0.0f, 556, 430, 1.0f },
    { "visualizer-room-e50-l03", "visualizer", 0, 50.0f, 0.3f, 556, 430, 1.0f },
    { "visualizer-room-e100-l1", "visualizer", 0, 100.0f, 1.0f, 556, 430, 1.0f },
    { "visualizer-hall-e50-l0", "visualizer", 1, 50.0f, 0.0f, 556, 430, 1.0f },
    { "visualizer-hall-e100-l03", "visualizer", 1, 100.0f, 0.3f, 556, 430, 1.0f },
    { "visualizer-hall-e0-l1", "visualizer", 1, 0.0f, 1.0f, 556, 430, 1.0f },
    { "visualizer-cave-e100-l0", "visualizer", 2, 100.0f, 0.0f, 556, 430, 1.0f },
    { "visualizer-cave-e0-l03", "visualizer", 2, 0.0f, 0.3f, 556, 430, 1.0f },
    { "visualizer-cave-e50-l1", "visualizer", 2, 50.0f, 1.0f, 556, 430, 1.0f },
    { "visualizer-room-e0-l0-x2", "visualizer", 0, 0.0f, 0.0f, 556, 430, 2.0f },
    { "visualizer-hall-e100-l03-x2", "visualizer", 1, 100.0f, 0.3f, 556, 430, 2.0f },
    { "visualizer-cave-e50-l1-x2", "visualizer", 2, 50.0f, 1.0f, 556, 430, 2.0f },
    { "editor-room-e0-l0", "editor", 0, 0.0f, 0.0f, 1120, 680, 1.0f },
    { "editor-hall-e100-l03", "editor", 1, 100.0f, 0.3f, 1120, 680, 1.0f },
    { "editor-cave-e50-l1", "editor", 2, 50.0f, 1.0f, 1120, 680, 1.0f },
    { "editor-room-e0-l0-2240", "editor", 0, 0.0f, 0.0f, 2240, 1360, 1.0f },
    { "editor-hall-e100-l03-2240", "editor", 1, 100.0f, 0.3f, 2240, 1360, 1.0f },
    { "editor-cave-e50-l1-2240", "editor", 2, 50.0f, 1.0f, 2240, 1360, 1.0f },
    { "editor-cave-e50-l1-x2", "editor", 2, 50.0f, 1.0f, 1120, 680, 2.0f },
};

constexpr int ticks = 60; // two seconds of animation: the smoothing has mostly settled, the phases have not wrapped

void advance (juce::Component& component)
{
    if (auto* visualiser = dynamic_cast<ReverbVisualizerComponent*> (&component))
        for (int i = 0; i < ticks; ++i)
            visualiser->tick();
    for (auto* child : component.getChildren())
        advance (*child);
}

// The editor's look as the default one, as the snapshot tool draws: captions of components
// drawn alone then use the editor's typeface too.
struct DefaultLook
{
    DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    CustomLookAndFeel lookAndFeel;
};

juce::Image drawCase (const PictureCase& c)
{
    const DefaultLook look;
    ProcessorHarness harness;
    harness.set ("mode", (float)c.mode);
    harness.set ("epicEngine", c.epic);
    harness.settle(); // publishes the settings into the snapshot the pictures read
    auto& processor = harness.processor;
    processor.inputLevel.store (c.level);
    processor.wetLevel.store (c.level);
    processor.outputLevel.store (c.level);

    std::unique_ptr<juce::Component> component;
    if (juce::String (c.component) == "editor")
        component.reset (processor.createEditor());
    else
        component = std::make_unique<ReverbVisualizerComponent> (processor);
    component->setSize (c.width, c.height);
    advance (*component);

    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float)c.width * c.pixelScale),
                       juce::roundToInt ((float)c.height * c.pixelScale), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (CustomLookAndFeel::backgroundColour);
        g.addTransform (juce::AffineTransform::scale (c.pixelScale));
        component->paintEntireComponent (g, false);
    }
    return image;
}

struct Difference
{
    double closeFraction = 0.0; // pixels whose every channel is within the tolerance
    int largest = 0;
};

Difference compare (const juce::Image& a, const juce::Image& b, int tolerance)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    Difference d;
    juce::int64 close = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
            const auto distance = std::max (channelDistance (ca, cb), std::abs (ca.getAlpha() - cb.getAlpha()));
            d.largest = std::max (d.largest, distance);
            close += distance <= tolerance ? 1 : 0;
        }
    d.closeFraction = (double)close / ((double)a.getWidth() * a.getHeight());
    return d;
}
} // namespace

// Within 8 of 255 a dark tone's change cannot be seen, while anything left out or misplaced (a
// figure, a meter's bar, a caption, a card's outline) changes far more than 0.5 % of the
// pixels by far more; the 0.5 % leaves room for anti-aliased edges that a layer drawn once and
// copied rounds a little differently.
TEST (EditorPictures, MatchTheReferencePictures)
{
    const juce::File references (NIMBARA_PICTURES_DIR);
    const auto* writeTo = std::getenv ("NIMBARA_WRITE_PICTURES");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = drawCase (c);
        const auto fileName = juce::String (c.name) + ".png";
        if (writeTo != nullptr)
        {
            PngFile::write (juce::File (writeTo).getChildFile (fileName), image);
            continue;
        }

        const auto reference = juce::ImageFileFormat::loadFrom (references.getChildFile (fileName));
        ASSERT_TRUE (reference.isValid()) << fileName;
        ASSERT_EQ (reference.getBounds(), image.getBounds());
        const auto difference = compare (image, reference, 8);
        EXPECT_GE (difference.closeFraction, 0.995) << "largest channel difference " << difference.largest;
        std::cout << c.name << ": " << juce::String (100.0 * difference.closeFraction, 3) << " % within 8, largest "
                  << difference.largest << "\n";
    }
}
