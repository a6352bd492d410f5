#pragma once

#include "MonkeyHost.h"
#include "XInputDriver.h"

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

// Drives the editor with random input as a restless user and a busy host would: clicks, drags,
// double-clicks, wheel turns and keys on every control, the lists' menus, the dialogs and file
// choosers (answered, cancelled or left open), host resizes, saved and restored state, and the
// window closed and opened again.
//
// Each step takes the same count of numbers from a generator seeded with the seed, and what it
// does with them depends only on them and on the windows showing, so a seed replays the same
// sequence of actions while the program behaves the same.
class Monkey
{
public:
    Monkey (MonkeyHost& host, XInputDriver& input, std::uint32_t seed, bool trace);

    void step();
    int stepsTaken() const noexcept { return steps; }

    // Closes the editor, lets the windows go, and records any window of this process still showing.
    void closeEditorAndCheck (const std::string& when);

    // The windows that showed besides the editor, by title, with how many of each: what was reached.
    const std::map<std::string, int>& windowsSeen() const noexcept { return seen; }

    // What went wrong so far, one line each.
    const std::vector<std::string>& problems() const noexcept { return found; }

private:
    // The numbers one step may spend, drawn before it looks at the screen.
    class Dice
    {
    public:
        explicit Dice (std::mt19937& generator);
        int below (int n);               // 0 … n - 1
        int between (int low, int high); // low … high
        bool chance (int percent);
        float unit(); // 0 … 1

    private:
        std::array<std::uint32_t, 24> numbers {};
        size_t next = 0;
    };

    using Window = XInputDriver::Window;

    void actOnEditor (Dice& dice, const Window& window);
    void actOnPopup (Dice& dice, const Window& popup);
    void actOnDialog (Dice& dice, const Window& dialog);
    void actOnChooser (Dice& dice, const Window& chooser);
    void actAsHost (Dice& dice);

    void click (int x, int y, int button = 1, int count = 1);
    void drag (int x, int y, int dx, int dy, int moves);
    void wheel (int x, int y, int notches, bool horizontal);
    void pressKey (Dice& dice);
    void typeText (Dice& dice);
    void pump (int milliseconds);
    void log (const std::string& what);

    MonkeyHost& host;
    XInputDriver& input;
    std::mt19937 generator;
    bool trace;
    int steps = 0;
    XInputDriver::Bounds editorBounds; // empty while the editor is closed
    bool chooserShowing = false;       // then keys go nowhere but into the chooser's own actions
    std::vector<std::string> found;
    std::set<unsigned long> counted;
    std::map<std::string, int> seen;
};
