#include "PluginEditor.h"

#include "Quotes.h"
#include "TaglineMaths.h"
#include "Themes.h"

int& VH_QuorilAudioProcessorEditor::taglineHoldTicks() noexcept
{
    // Shared by every editor of the process and only ever counted down: the first
    // editors opened after loading hold their opening line for 15 steps together.
    static int ticks = 15;
    return ticks;
}

void VH_QuorilAudioProcessorEditor::pickTagline (int factoryIndex)
{
    // The preset's own line about half the time, otherwise a quote; each pick
    // starts the animation again from the middle with a fresh flash. The next
    // timer step repaints.
    if (factoryIndex >= 0 && factoryIndex < (int) taglineTable.size() && taglineRandom->nextBool())
        taglineText = taglineTable[(size_t) factoryIndex];
    else
        taglineText = quoteList[taglineRandom->nextInt (quoteList.size())];

    taglineAlpha = 1.0f;
    taglineProgress = 0.5f;
    flashAlpha = 0.7f;
}

void VH_QuorilAudioProcessorEditor::timerCallback()
{
    // The preset box first catches up with changes made outside this window, the
    // panel takes back its size from a host that imposed another, a window just
    // put on a display takes the room the screen leaves it, and what this window
    // opened closes with a host taking the window off the screen.
    followCurrentPreset();
    keepTheLayoutsSize();
    fitToScreen();
    closeOpenWindowsOffScreen();

    // Every 33 ms: the line drifts down 0.004 of the height per step to 0.97, fades
    // by 0.008 to 0.15 (it never disappears) and the flash by 0.047 to 0.
    auto& hold = taglineHoldTicks();

    if (hold > 0)
    {
        --hold;
        taglineProgress = 0.55f;
        taglineAlpha = 1.0f;
        return;
    }

    if (taglineProgress < 0.97f)
    {
        taglineProgress = std::min (taglineProgress + 0.004f, 0.97f);
        repaint();
    }

    if (taglineAlpha > 0.15f)
    {
        taglineAlpha = std::max (taglineAlpha - 0.008f, 0.15f);
        repaint();
    }

    if (flashAlpha > 0.0f)
    {
        flashAlpha = std::max (flashAlpha - 0.047f, 0.0f);
        repaint();
    }
}

void VH_QuorilAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    // Colour::withAlpha turns a fraction into a byte as the drawing wants it:
    // 255 from 1 up, otherwise rounded to nearest with ties to even.
    if (flashAlpha > 0.01f)
    {
        g.setColour (juce::Colours::black.withAlpha (std::min (flashAlpha, 1.0f)));
        g.fillRect (0, 0, w, h);
    }

    if (taglineAlpha > 0.01f)
    {
        const int y = (int) ((float) h * taglineProgress);

        g.setFont (juce::Font (quoril::editor::taglineFontHeight (taglineProgress)).italicised().boldened());
        g.setColour (themeAccent (themeIndex).withAlpha (std::min (taglineAlpha, 1.0f)));
        g.drawText (taglineText, 0, y - 14, w, 28, juce::Justification::centred, true);
    }
}
