/*
 * Plays one random action per call of step(), through the X input driver and the plug-in host. A
 * step fills a Dice, takes one snapshot of this process's windows and lets a weighted roll choose
 * between the host, the topmost menu, the topmost dialog or chooser, and the editor. The chosen
 * method spends the same Dice on positions and details, guided by editorBounds and chooserShowing
 * from that snapshot. The editor lives in this process, so input takes effect once pump() runs the
 * message loop, and the steps belong on the message thread.
 */
#include "Monkey.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace
{
// Where the controls are, in design pixels of the editor's 1120 × 680 canvas.
struct Target
{
    const char* name;
    int x, y, width, height;
};

// Rows are drawn with equal odds, so repeating one raises its weight: the menu has 5 rows of 37.
// The size must equal the number of rows, because a spare entry would have a null name, which
// actOnEditor turns into a std::string.
const std::array<Target, 37> targets { {
    // the preset bar's row
    { "bank list", 198, 20, 100, 32 },
    { "preset list", 308, 20, 200, 32 },
    { "<", 518, 20, 28, 32 },
    { ">", 550, 20, 28, 32 },
    { "SAVE", 588, 20, 54, 32 },
    { "INIT", 652, 20, 54, 32 },
    { "UNDO", 716, 20, 54, 32 },
    { "REDO", 780, 20, 54, 32 },
    { "menu", 844, 20, 80, 32 },
    { "BYPASS", 934, 20, 84, 32 },
    { "KILL", 1028, 20, 54, 32 },
    // the menu and the lists open menus, dialogs and file choosers: more likely than the rest
    { "menu", 844, 20, 80, 32 },
    { "menu", 844, 20, 80, 32 },
    { "menu", 844, 20, 80, 32 },
    { "menu", 844, 20, 80, 32 },
    { "bank list", 198, 20, 100, 32 },
    { "preset list", 308, 20, 200, 32 },
    { "SAVE", 588, 20, 54, 32 },
    // SPACE
    { "mode list", 86, 135, 110, 26 },
    { "PREDELAY", 40, 176, 93, 136 },
    { "SIZE", 149, 176, 93, 136 },
    { "DECAY", 40, 324, 93, 136 },
    { "DIFFUSION", 149, 324, 93, 136 },
    // DAMP & TONE
    { "LOW CUT", 878, 116, 93, 160 },
    { "HIGH CUT", 987, 116, 93, 160 },
    { "DAMPING", 878, 292, 93, 160 },
    { "WIDTH", 987, 292, 93, 160 },
    // the bottom strip
    { "IN", 31, 554, 100, 100 },
    { "EPIC ENGINE", 197, 546, 116, 116 },
    { "MOD RATE", 352, 562, 84, 84 },
    { "MOD DEPTH", 475, 562, 84, 84 },
    { "MIX", 630, 554, 100, 100 },
    { "OUT", 754, 554, 100, 100 },
    { "meters", 878, 582, 210, 44 },
    // what is painted without controls
    { "visualiser", 282, 72, 556, 430 },
    { "title", 28, 20, 160, 32 },
    { "canvas", 0, 0, 1120, 680 },
} };

// X keysym names, as XInputDriver::key takes them: "Prior" and "Next" are Page Up and Page Down.
const std::array<const char*, 22> keys { { "Tab", "Left",   "Right",  "Up",     "Down",   "Prior",     "Next", "Home",
                                           "End", "Return", "Escape", "space",  "Delete", "BackSpace", "a",    "z",
                                           "1",   "0",      "minus",  "period", "F1",     "Menu" } };

// Names that the dialogs must refuse or take with care, and plain ones.
const std::array<const char*, 20> names { {
    "Factory",    "User",      "factory",    "My Bank", "Live",   "CON",   "..",       ".",           "a/b",   "x:y",
    "  padded  ", "trailing.", "Init Space", "Nimbara", "bank*?", "<tag>", "quote\"s", "back\\slash", "&amp;", "Zz",
} };

// Matches the exact window titles. A chooser with another title would go to actOnDialog, whose
// typed text can hold slashes and "..", and would not hold back the keys in actOnEditor.
bool isChooser (const std::string& title) { return title == "Select Bank to Import" || title == "Export Bank"; }
} // namespace

// Draws all 24 numbers at once, however few the step will use, so step 10 starts after 216 draws
// whatever the nine steps before it did.
Monkey::Dice::Dice (std::mt19937& generator)
{
    for (auto& number : numbers)
        number = generator();
}

// Spends one number. The 25th call in a step goes round to the first number again instead of
// drawing more, which would shift the later steps. n must be positive: zero would divide by zero
// where jassert is compiled out.
int Monkey::Dice::below (int n)
{
    jassert (n > 0);
    const auto number = numbers[next];
    next = (next + 1) % numbers.size();
    return (int)(number % (std::uint32_t)n);
}

// Both ends can come up: between (15, 80) is 15 + below (66). high must not be less than low,
// which is why callers clamp sizes taken from windows with std::max.
int Monkey::Dice::between (int low, int high) { return low + below (high - low + 1); }
// chance (15) holds for the rolls 0 to 14; 0 never holds and 100 always does.
bool Monkey::Dice::chance (int percent) { return below (100) < percent; }
// Moves in steps of 1/10000, with 0 and 1 both possible.
float Monkey::Dice::unit() { return (float)below (10001) / 10000.0f; }

Monkey::Monkey (MonkeyHost& h, XInputDriver& i, std::uint32_t seed, bool shouldTrace)
    : host (h)
    , input (i)
    , generator (seed)
    , trace (shouldTrace)
{
}

void Monkey::log (const std::string& what)
{
    // std::endl flushes each line, so the last action is already written out if the plug-in brings
    // this process down.
    if (trace)
        std::cout << "step " << steps << " (" << juce::String (juce::Time::getMillisecondCounterHiRes() * 0.001, 2)
                  << " s): " << what << std::endl;
}

// Hands over the pending input first, then lets the editor, its menus and its dialogs handle
// events for the given time. Without it they would not react between two inputs.
void Monkey::pump (int milliseconds)
{
    input.sync();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void Monkey::click (int x, int y, int button, int count)
{
    input.moveTo (x, y);
    // No pump between the presses, so with a count of 2 they follow each other closely enough for
    // a double-click.
    for (int i = 0; i < count; ++i)
    {
        input.press (button);
        input.release (button);
    }
}

// Runs the message loop after the press and after each move, so the editor can follow the drag as
// it goes instead of meeting it all at once at the release.
void Monkey::drag (int x, int y, int dx, int dy, int moves)
{
    input.moveTo (x, y);
    input.press (1);
    pump (10);
    for (int i = 1; i <= moves; ++i)
    {
        // Each point is worked out from the start, so rounding does not add up and the last move
        // lands exactly on the full distance: dx = 100 in 3 moves gives 33, 66, 100.
        input.moveTo (x + dx * i / moves, y + dy * i / moves);
        pump (8);
    }
    input.release (1);
}

void Monkey::wheel (int x, int y, int notches, bool horizontal)
{
    input.moveTo (x, y);
    // X reports wheel turns as buttons: 4 up, 5 down, 6 left, 7 right. So -3 notches upright are
    // three presses of button 5, and 0 notches only move the pointer.
    const auto button = horizontal ? (notches > 0 ? 6 : 7) : (notches > 0 ? 4 : 5);
    for (int i = 0; i < std::abs (notches); ++i)
    {
        input.press (button);
        input.release (button);
    }
}

void Monkey::pressKey (Dice& dice)
{
    const auto* name = keys[(size_t)dice.below ((int)keys.size())];
    const auto shift = dice.chance (15), control = dice.chance (15);
    log (std::string ("key ") + (control ? "ctrl+" : "") + (shift ? "shift+" : "") + name);
    input.key (name, shift, control);
}

// Types into whatever has the focus, so callers that want a certain field click it first. Six
// times in ten the text is one of the names above, otherwise 1 to 40 random characters.
void Monkey::typeText (Dice& dice)
{
    std::string text;
    if (dice.chance (60))
        text = names[(size_t)dice.below ((int)names.size())];
    else
    {
        const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.()'!/";
        // Each letter spends one number, so a text longer than 24 repeats itself: letter 25 equals
        // letter 1.
        for (int n = dice.between (1, 40); n > 0; --n)
            text += letters[(size_t)dice.below ((int)letters.size())];
    }

    const auto selectAll = dice.chance (50);
    log ("type \"" + text + "\"" + (selectAll ? " over the selection" : ""));
    // Ctrl+A first, so the text replaces what the field holds; otherwise it is added at the caret.
    if (selectAll)
        input.key ("a", false, true);
    input.type (text);
}

void Monkey::closeEditorAndCheck (const std::string& when)
{
    host.closeEditor();
    // Gives windows that close asynchronously time to go before they are counted as left behind.
    pump (300);

    std::string left;
    // Menus, dialogs and choosers count alike. An untitled window adds a pair of empty quotes, so
    // it still makes the text non-empty and is reported.
    for (const auto& window : input.windowsOf ((int)getpid()))
        left += " \"" + window.title + "\"";
    if (! left.empty())
        found.push_back (when + ": windows left after the editor closed:" + left);
}

void Monkey::step()
{
    ++steps;
    Dice dice (generator);
    // Drawn before the windows are looked at, so the pause at the end does not depend on which
    // action is chosen.
    const auto settle = dice.between (15, 80);

    const auto windows = input.windowsOf ((int)getpid());
    // 0 while the editor is closed, which is no valid X window, so the search below then finds
    // nothing.
    const auto editorId = host.editorWindow();
    const auto editor = std::find_if (windows.begin(), windows.end(), [&] (const Window& w) { return w.id == editorId; });
    // The stack lists the topmost window last.
    const auto popup = std::find_if (windows.rbegin(), windows.rend(), [] (const Window& w) { return w.popup; });
    // Whatever is neither a popup nor the editor counts as a dialog, file choosers included; the
    // search runs backwards to get the topmost.
    const auto dialog =
        std::find_if (windows.rbegin(), windows.rend(), [&] (const Window& w) { return ! w.popup && w.id != editorId; });

    // A window may stay up for many steps; insert() succeeds only the first time its id is met, so
    // it is counted once.
    for (const auto& window : windows)
        if (window.id != editorId && counted.insert (window.id).second)
            ++seen[window.title.empty() ? "(untitled)" : window.title];

    // Emptied when there is no editor, so actOnPopup does not click at the place of a closed one.
    editorBounds = editor != windows.end() ? editor->bounds : XInputDriver::Bounds {};
    chooserShowing = std::any_of (windows.begin(), windows.end(), [] (const Window& w) { return isChooser (w.title); });

    const auto roll = dice.below (100);

    // The limits rise from branch to branch, so whatever is covered still gets a share. With a
    // menu and a dialog both up, 6 to 84 goes to the menu, 85 to 87 to the dialog and 88 upwards
    // to the editor. With the editor closed, the host takes all rolls below 80, so it soon opens
    // again.
    if (roll < 6 || (! host.isEditorOpen() && roll < 80))
        actAsHost (dice);
    else if (popup != windows.rend() && roll < 85)
        actOnPopup (dice, *popup);
    else if (dialog != windows.rend() && roll < 88)
    {
        if (isChooser (dialog->title))
            actOnChooser (dice, *dialog);
        else
            actOnDialog (dice, *dialog);
    }
    else if (editor != windows.end())
        actOnEditor (dice, *editor);
    else
        log ("wait");

    pump (settle);
}

// Reached from step() and, now and then, from actOnEditor. It may close the editor, so a caller
// must not count on the window afterwards.
void Monkey::actAsHost (Dice& dice)
{
    const auto roll = dice.below (100);

    if (! host.isEditorOpen())
    {
        if (roll < 75)
        {
            const juce::Point<int> where { dice.between (0, 200), dice.between (0, 150) };
            log ("host opens the editor at " + where.toString().toStdString());
            host.openEditor (where);
            pump (150); // mapped and painted once
        }
        else if (roll < 85)
        {
            log ("host saves and restores the state");
            host.saveAndRestoreState();
        }
        else
        {
            log ("editor stays closed");
            pump (dice.between (50, 400));
        }
        return;
    }

    // With the editor open: 35 in 100 close it, 45 resize it, 10 pass the state through and 10
    // idle.
    if (roll < 35)
    {
        log ("host closes the editor");
        closeEditorAndCheck ("step " + std::to_string (steps));
    }
    else if (roll < 80)
    {
        // Anything from far too small to far too large: the plug-in's limits decide.
        const auto width = dice.between (300, 2500), height = dice.between (200, 1500);
        log ("host resizes the editor to " + std::to_string (width) + " x " + std::to_string (height));
        host.resizeEditor (width, height);
    }
    else if (roll < 90)
    {
        log ("host saves and restores the state");
        host.saveAndRestoreState();
    }
    else
    {
        log ("idle");
        pump (dice.between (100, 600));
    }
}

void Monkey::actOnEditor (Dice& dice, const Window& window)
{
    const auto& b = window.bounds;
    // The canvas is taken to fit the window whole and centred, with the spare room split between
    // two sides. A 1400 x 680 window gives scale 1 and offsetX 140, so MIX, at 630 in the design,
    // starts 770 px from the window's left edge. The lower limit of 0.1 keeps the scale above zero
    // for tiny windows.
    const auto scale = std::max (0.1, std::min (b.height / 680.0, b.width / 1120.0));
    const auto offsetX = (b.width - 1120.0 * scale) / 2.0, offsetY = (b.height - 680.0 * scale) / 2.0;

    const auto& target = targets[(size_t)dice.below ((int)targets.size())];
    const auto designX = target.x + dice.unit() * (float)target.width;
    const auto designY = target.y + dice.unit() * (float)target.height;
    const auto x = b.x + (int)(offsetX + designX * scale), y = b.y + (int)(offsetY + designY * scale);
    const auto where = std::string (target.name) + " (" + std::to_string (x) + ", " + std::to_string (y) + ")";

    // A key could reach an open file chooser and lead it out of its folder.
    const auto roll = chooserShowing ? dice.below (70) : dice.below (100);

    // With a chooser open the roll ends at 69, which leaves only clicks, drags, double-clicks and
    // wheel turns: 34, 18, 8 and 10 in 70.
    if (roll < 34)
    {
        const auto modifier = dice.below (10); // now and then with shift or ctrl, as for fine or default values
        log (std::string ("click ") + where + (modifier == 0 ? " with shift" : modifier == 1 ? " with ctrl" : ""));
        // Used only for modifiers 0 and 1. The same key must be let go after the click, or it
        // would stay down for the steps that follow.
        const auto* held = modifier == 0 ? "Shift_L" : "Control_L";
        if (modifier < 2)
            input.hold (held, true);
        click (x, y);
        if (modifier < 2)
            input.hold (held, false);
    }
    else if (roll < 52)
    {
        const auto dx = dice.between (-250, 250), dy = dice.between (-250, 250), moves = dice.between (1, 6);
        log ("drag " + where + " by " + std::to_string (dx) + ", " + std::to_string (dy));
        drag (x, y, dx, dy, moves);
    }
    else if (roll < 60)
    {
        log ("double-click " + where);
        click (x, y, 1, 2);
    }
    else if (roll < 70)
    {
        const auto notches = dice.between (-6, 6);
        const auto horizontal = dice.chance (20);
        log ("wheel " + std::to_string (notches) + (horizontal ? " sideways" : "") + " on " + where);
        wheel (x, y, notches, horizontal);
    }
    else if (roll < 80 && ! chooserShowing)
        pressKey (dice);
    else if (roll < 83)
    {
        log ("right-click " + where);
        click (x, y, 3);
    }
    else if (roll < 88)
    {
        log ("hover over " + where);
        input.moveTo (x, y);
        pump (dice.between (50, 500));
    }
    else if (roll < 93)
    {
        // The plug-in's own corner resizer, bottom right of its window.
        const auto cornerX = b.x + b.width - dice.between (2, 12), cornerY = b.y + b.height - dice.between (2, 12);
        // Far enough to push the window against its size limits in either direction.
        const auto dx = dice.between (-700, 700), dy = dice.between (-500, 500);
        log ("drag the corner by " + std::to_string (dx) + ", " + std::to_string (dy));
        drag (cornerX, cornerY, dx, dy, dice.between (2, 10));
    }
    else if (roll < 96 && ! chooserShowing)
        typeText (dice);
    else
        actAsHost (dice);
}

void Monkey::actOnPopup (Dice& dice, const Window& popup)
{
    const auto& b = popup.bounds;
    const auto roll = dice.below (100);

    if (roll < 55)
    {
        // std::max keeps the range valid for a very small window: a width of 3 gives between (2,
        // 2) instead of between (2, 1).
        const auto x = b.x + dice.between (2, std::max (2, b.width - 2)),
                   y = b.y + dice.between (2, std::max (2, b.height - 2));
        log ("click the menu at " + std::to_string (x) + ", " + std::to_string (y));
        click (x, y);
    }
    else if (roll < 80)
    {
        // Each chance is drawn only if the one before failed, so Down gets 1/2, Up 1/4, and Return
        // and Escape 1/8 each.
        const auto* name = dice.chance (50) ? "Down" : dice.chance (50) ? "Up" : dice.chance (50) ? "Return" : "Escape";
        log (std::string ("key ") + name + " in the menu");
        input.key (name);
    }
    else if (roll < 90 && editorBounds.width > 0)
    {
        // Somewhere over the editor, to dismiss the menu by clicking elsewhere. With no editor
        // showing, these rolls turn the wheel in the menu instead.
        const auto x = editorBounds.x + dice.between (0, editorBounds.width);
        const auto y = editorBounds.y + dice.between (0, editorBounds.height);
        log ("click outside the menu at " + std::to_string (x) + ", " + std::to_string (y));
        click (x, y);
    }
    else
    {
        const auto x = b.x + dice.between (0, b.width), y = b.y + dice.between (0, b.height);
        log ("wheel in the menu");
        wheel (x, y, dice.between (-4, 4), false);
    }
}

// Handles the dialogs that are not file choosers. Clicks and drags place the pointer themselves;
// the key branches, rolls 50 to 89, rely on the move to the centre made first.
void Monkey::actOnDialog (Dice& dice, const Window& dialog)
{
    const auto& b = dialog.bounds;
    const auto roll = dice.below (100);
    const auto name = "\"" + dialog.title + "\"";

    // Keys go to the window under the pointer.
    if (roll >= 50 && roll < 90)
        input.moveTo (b.x + b.width / 2, b.y + b.height / 2);

    if (roll < 35)
    {
        // Half the clicks go to the row of buttons along the bottom.
        const auto x = b.x + dice.between (4, std::max (4, b.width - 4));
        const auto y =
            dice.chance (50) ? b.y + b.height - dice.between (12, 40) : b.y + dice.between (4, std::max (4, b.height - 4));
        log ("click " + name + " at " + std::to_string (x) + ", " + std::to_string (y));
        click (x, y, 1, dice.chance (10) ? 2 : 1);
    }
    else if (roll < 50)
    {
        // Into a field, then text.
        const auto x = b.x + b.width / 2 + dice.between (-60, 60);
        // The middle half of the height: 50 to 150 px down in a dialog 200 px high.
        const auto y = b.y + dice.between (b.height / 4, std::max (b.height / 4, b.height * 3 / 4));
        log ("click into " + name + " at " + std::to_string (x) + ", " + std::to_string (y));
        click (x, y);
        // Lets the field take the focus from the click before the text arrives.
        pump (20);
        typeText (dice);
    }
    else if (roll < 75)
    {
        log ("Return in " + name); // the first button: Save, Yes, Rename, OK
        input.key ("Return");
    }
    else if (roll < 82)
    {
        log ("Escape in " + name);
        input.key ("Escape");
    }
    else if (roll < 90)
        pressKey (dice);
    else
    {
        const auto dx = dice.between (-200, 200), dy = dice.between (-200, 200);
        log ("drag " + name + " by " + std::to_string (dx) + ", " + std::to_string (dy));
        // Taken 8 px below the top edge, halfway across, to catch the dialog where it can be
        // moved.
        drag (b.x + b.width / 2, b.y + 8, dx, dy, 4);
    }
}

// The framework's own file chooser, 600 × 500: a heading, the folder list and path at the top, the
// file list, the file name field 63 px above the bottom and the buttons 24 px above it. The monkey
// keeps away from the folder list and path, so it never leaves the folder the chooser opened in and
// writes nothing outside its scratch folders.
void Monkey::actOnChooser (Dice& dice, const Window& chooser)
{
    const auto& b = chooser.bounds;
    const auto roll = dice.below (100);
    const auto name = "\"" + chooser.title + "\"";

    if (roll < 25)
    {
        log ("Escape in " + name);
        input.key ("Escape");
    }
    else if (roll < 40)
    {
        log ("Return in " + name);
        input.key ("Return");
    }
    else if (roll < 65)
    {
        // The list runs from below the folder row (which ends 70 px down) to 85 px above the bottom;
        // half the clicks go to its first rows, where the files are.
        const auto x = b.x + dice.between (30, std::max (30, b.width - 30));
        // In a chooser 500 px high the wide range is 84 to 410 px down; both ranges start at 84,
        // clear of the folder row.
        const auto y = b.y + (dice.chance (50) ? dice.between (84, 200) : dice.between (84, std::max (84, b.height - 90)));
        const auto twice = dice.chance (40);
        log ((twice ? "double-click " : "click ") + name + "'s file list at " + std::to_string (x) + ", "
             + std::to_string (y));
        click (x, y, 1, twice ? 2 : 1);
    }
    else if (roll < 80)
    {
        // In a chooser 600 px wide this is 90 to 570 px across, and 432 px down when it is 500 px
        // high.
        const auto x = b.x + dice.between (90, std::max (90, b.width - 30)), y = b.y + b.height - 68;
        log ("type into " + name + "'s file name");
        click (x, y);
        pump (20);
        // Selects the old name so that the new one replaces it.
        input.key ("a", false, true);
        std::string text;
        // Unlike the letters in typeText, these hold no slash or dot, so the name cannot lead to
        // another folder.
        const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789 -_";
        for (int n = dice.between (1, 12); n > 0; --n)
            text += letters[(size_t)dice.below ((int)letters.size())];
        input.type (text + (dice.chance (50) ? ".nmbk" : ""));
        // The other half of the time the name stays in the field, for a later step to confirm,
        // change or cancel.
        if (dice.chance (50))
            input.key ("Return");
    }
    else
    {
        // The right half of the bottom row, up to 16 px from the edge: 300 to 584 px across in a
        // chooser 600 px wide.
        const auto x = b.x + dice.between (b.width / 2, std::max (b.width / 2, b.width - 16));
        const auto y = b.y + b.height - dice.between (18, 36);
        log ("click " + name + "'s buttons at " + std::to_string (x) + ", " + std::to_string (y));
        click (x, y);
    }
}
