// The preset bar: its lists, stepping, UNDO/REDO, BYPASS, KILL, layout and paint, and every action
// behind SAVE, INIT and the menu, with the dialogs answered by a script.
#include "Core/NimbaraAudioProcessor.h"
#include "Core/ParameterIds.h"
#include "Editor/PresetBar/PresetBarComponent.h"
#include "Editor/PresetBar/PresetBarLayout.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
// The framework's own message dispatch (as the CLAP event loop uses it); no modal loop needed.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Hands out references into a bar it does not own, so it must not be used once that bar is gone.
// The fixture keeps one in `ui` and renews it with each new bar; a test that closes the bar drops
// `ui` first.
struct PresetBarTestAccess
{
    explicit PresetBarTestAccess (PresetBarComponent& b) : bar (b) {}

    PresetBarController& controller() { return bar.controller; }
    juce::ComboBox& bankBox() { return bar.bankBox; }
    juce::ComboBox& presetBox() { return bar.presetBox; }
    juce::ComboBox& menuBox() { return bar.menuBox; }
    juce::TextButton& previous() { return bar.previousButton; }
    juce::TextButton& next() { return bar.nextButton; }
    juce::TextButton& save() { return bar.saveButton; }
    juce::TextButton& init() { return bar.initButton; }
    juce::TextButton& undo() { return bar.undoButton; }
    juce::TextButton& redo() { return bar.redoButton; }
    juce::TextButton& bypass() { return bar.bypassButton; }
    juce::TextButton& kill() { return bar.killButton; }
    // Reads the bar's own flag, not the button's toggle state. The two can differ until the next
    // tick, which the bypass test relies on.
    bool bypassShown() const { return bar.bypassed; }
    // The bar is itself a juce::Timer. Through the base class a test can ask whether it still runs
    // and call timerCallback by hand.
    juce::Timer& timer() { return bar; }

    PresetBarComponent& bar;
};

namespace
{
using Icon = PresetDialogs::Icon;

// Passing true makes the dispatch return at once when the queue is empty, which ends the loop. The
// limit of 1000 keeps a queue that refills itself from hanging the test.
void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// triggerClick only posts a message, so the button's action runs inside pumpMessages. Anything
// else waiting in the queue is delivered along with it.
void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages();
}

//==============================================================================
// Records every window and chooser the bar opens; the test answers the latest one still open.
class ScriptedDialogs : public PresetDialogs
{
public:
    enum class Kind
    {
        form,
        message,
        confirm,
        openFile,
        saveFile
    };

    // One opened window. Only the callback that fits `kind` is set, and the others stay empty. A
    // message box has no callback and is not answered, so its `answered` stays false.
    struct Request
    {
        Kind kind = Kind::message;
        Icon icon = Icon::none;
        juce::String title, message, pattern;
        Form form;
        juce::File suggested;
        std::function<void (const FormAnswer&)> onForm;
        std::function<void (bool)> onConfirm;
        std::function<void (const juce::File&)> onFile;
        bool answered = false;
    };

    // Fills the part that all kinds share. With the default arguments it yields the blank message
    // request that lastMessage returns when no message was shown.
    static Request make (Kind kind, Icon icon = Icon::none, const juce::String& title = {}, const juce::String& message = {})
    {
        Request r;
        r.kind = kind;
        r.icon = icon;
        r.title = title;
        r.message = message;
        return r;
    }

    // Stores the callback and returns without calling it, as a non-modal window would. The answer
    // comes whenever the test gives it, even after the bar has been destroyed. The whole form is
    // kept so that a test can check its fields and buttons.
    void showForm (const Form& form, std::function<void (const FormAnswer&)> onClose) override
    {
        auto r = make (Kind::form, form.icon, form.title, form.message);
        r.form = form;
        r.onForm = std::move (onClose);
        requests.push_back (std::move (r));
    }

    void showMessage (Icon icon, const juce::String& title, const juce::String& message) override
    {
        requests.push_back (make (Kind::message, icon, title, message));
    }

    void confirm (Icon icon, const juce::String& title, const juce::String& message,
                  std::function<void (bool)> onAnswer) override
    {
        auto r = make (Kind::confirm, icon, title, message);
        r.onConfirm = std::move (onAnswer);
        requests.push_back (std::move (r));
    }

    void chooseFileToOpen (const juce::String& title, const juce::String& pattern,
                           std::function<void (const juce::File&)> onChosen) override
    {
        auto r = make (Kind::openFile, Icon::none, title);
        r.pattern = pattern;
        r.onFile = std::move (onChosen);
        requests.push_back (std::move (r));
    }

    void chooseFileToSave (const juce::String& title, const juce::String& pattern, const juce::File& suggested,
                           std::function<void (const juce::File&)> onChosen) override
    {
        auto r = make (Kind::saveFile, Icon::none, title);
        r.pattern = pattern;
        r.suggested = suggested;
        r.onFile = std::move (onChosen);
        requests.push_back (std::move (r));
    }

    // Fills the fields as given (others keep their initial text) and closes with `result`.
    void answerForm (int result, const std::map<juce::String, juce::String>& texts)
    {
        auto& r = open (Kind::form);
        FormAnswer answer;
        answer.result = result;
        // Walks the form's own fields, so a key in `texts` that no field bears is dropped without
        // notice. Giving just "bankSelect" for the save form leaves "presetName" at its initial
        // "New Preset".
        for (const auto& field : r.form.fields)
            answer.text.set (field.name, texts.count (field.name) != 0 ? texts.at (field.name) : field.initialText);
        r.onForm (answer);
    }

    // Throws through `open` when no question is waiting, so a test that answers a confirmation
    // also proves that one was asked.
    void answerConfirm (bool yes) { open (Kind::confirm).onConfirm (yes); }
    // The test need not say whether the chooser was for opening or saving: the newest unanswered
    // one of either kind is taken. An empty file stands for a cancelled chooser.
    void answerFile (const juce::File& file) { open (fileKindOf (*this)).onFile (file); }

    // Points into `requests`, so the result holds only until another request is recorded or the
    // list is cleared. It is null while nothing has been shown.
    const Request* last() const { return requests.empty() ? nullptr : &requests.back(); }

    // The last message box, or an empty request.
    Request lastMessage() const
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->kind == Kind::message)
                return *it;
        return make (Kind::message);
    }

    // Counts answered and unanswered requests alike, so an unchanged count means that no new
    // window of that kind was opened.
    int count (Kind kind) const
    {
        return static_cast<int> (
            std::count_if (requests.begin(), requests.end(), [kind] (const Request& r) { return r.kind == kind; }));
    }

    // In opening order, and kept after being answered. Tests compare the size before and after an
    // action to see whether the bar showed anything more.
    std::vector<Request> requests;

private:
    // When no chooser is open the fallback is openFile; the search in `open` then finds nothing
    // either and throws.
    static Kind fileKindOf (const ScriptedDialogs& dialogs)
    {
        for (auto it = dialogs.requests.rbegin(); it != dialogs.requests.rend(); ++it)
            if (! it->answered && (it->kind == Kind::openFile || it->kind == Kind::saveFile))
                return it->kind;
        return Kind::openFile;
    }

    // Searches from the newest request back and marks the hit before its callback runs, so one
    // request cannot be answered twice. Finding none throws, which GoogleTest reports as a failure
    // of the running test.
    Request& open (Kind kind)
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->kind == kind && ! it->answered)
            {
                it->answered = true;
                return *it;
            }
        throw std::logic_error ("no open dialog of that kind");
    }
};

using Kind = ScriptedDialogs::Kind;

// Releasing an open file chooser on Windows dispatches messages until the chooser's thread ends.
// These dialogs do that when the bar releases them, after running the bar's timer if it still
// runs (a tick falling due just then), and note what of the bar was left at that moment.
class DispatchingOnReleaseDialogs final : public ScriptedDialogs
{
public:
    // Lives in the test and outlives the dialogs that write to it. The -1 tells "the destructor
    // recorded nothing" apart from "no children left"; timerRunning alone could not, since its
    // false start is also the wanted result.
    struct Release
    {
        bool timerRunning = false;
        int childrenLeft = -1;
    };

    explicit DispatchingOnReleaseDialogs (Release& r) : release (r) {}

    // Runs when the last shared_ptr lets go. In the closing test the bar holds that one, so this
    // happens in the middle of the bar's own destruction. The state is noted first, then a due
    // tick is played if the timer still runs, and the message queue is emptied last.
    ~DispatchingOnReleaseDialogs() override
    {
        if (bar == nullptr)
            return;

        PresetBarTestAccess access (*bar);
        // Taken before anything is dispatched, so the record shows the bar as it was at release
        // and not as a delivered message may have left it.
        release.childrenLeft = bar->getNumChildComponents();
        release.timerRunning = access.timer().isTimerRunning();

        if (release.timerRunning)
            access.timer().timerCallback();

        pumpMessages();
    }

    // Set by the test after the bar is built, because the bar needs the dialogs in its
    // constructor. While it is null the destructor does nothing.
    PresetBarComponent* bar = nullptr;

private:
    Release& release;
};

//==============================================================================
struct TemporaryFolder
{
    // Creates the root and "Outside" but not "Banks", for which only the path is handed on. The
    // destructor removes the whole tree, so test files belong somewhere below `root`.
    TemporaryFolder()
    {
        root.createDirectory();
        outside.createDirectory();
    }
    ~TemporaryFolder() { root.deleteRecursively(); }

    // The random name, together with the search for an unused one, keeps test processes that run
    // side by side out of each other's files. It must stay declared before `banks` and `outside`,
    // which are built from it in declaration order.
    const juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("nimbara-presetbar-"
                                                              + juce::String::toHexString (juce::Random().nextInt64()),
                                                          "", false) };
    const juce::File banks { root.getChildFile ("Banks") };
    const juce::File outside { root.getChildFile ("Outside") };
};

// A bar connected as the editor connects it, over a processor with a bank folder of its own.
class PresetBarTest : public testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so each starts with its own folder, processor
    // and bar. Audio is prepared here because several tests run blocks right away.
    PresetBarTest()
    {
        processor.prepareToPlay (48000.0, blockSize);
        makeBar();
    }

    // Also serves to reopen the editor over a processor that already has a state. The old bar is
    // destroyed on the way and `ui` is renewed last, since it refers to the bar. `dialogs` is
    // shared by all these bars, so requests from an earlier one stay in the list.
    void makeBar()
    {
        bar = std::make_unique<PresetBarComponent> (dialogs);
        bar->setSize (1088, 48);
        bar->attachBypass (processor.parameters, ParameterIds::bypass);
        bar->setProcessor (processor);
        ui = std::make_unique<PresetBarTestAccess> (*bar);
    }

    PresetBarController& controller() { return ui->controller(); }
    BankManager& bankManager() { return processor.bankManager; }

    // getValue is normalised to 0..1, so it is converted to the unit the parameter shows, such as
    // seconds or Hz.
    float value (const char* id) const
    {
        const auto* p = processor.parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // Moves the parameter as a host or an attachment would, so listeners such as the bypass button
    // hear of it. The value passes through the normalised form, and for that reason results are
    // mostly compared with a tolerance.
    void set (const char* id, float realValue)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    // Tests compare two of these with ==, so "unchanged" means exactly the same numbers, without a
    // tolerance.
    std::vector<float> values() const
    {
        std::vector<float> result;
        for (const auto* id : ParameterIds::all)
            result.push_back (value (id));
        return result;
    }

    // Parameter changes reach the undo history when the tree takes them over (on its own timer).
    void flushToUndoHistory() { processor.parameters.copyState(); }

    // Texts in list order. Positions here say nothing about item ids, which can have gaps when a
    // bank holds an unnamed preset.
    juce::StringArray presetItems()
    {
        juce::StringArray names;
        for (int i = 0; i < ui->presetBox().getNumItems(); ++i)
            names.add (ui->presetBox().getItemText (i));
        return names;
    }

    juce::StringArray bankItems()
    {
        juce::StringArray names;
        for (int i = 0; i < ui->bankBox().getNumItems(); ++i)
            names.add (ui->bankBox().getItemText (i));
        return names;
    }

    // Picks a bank or a preset as a user does in the list.
    void pickBank (const juce::String& name) { ui->bankBox().setText (name, juce::sendNotificationSync); }
    // The synchronous notification runs the bar's handler before this returns. A combo box reports
    // only a change, so picking what is already selected loads nothing; tests that need a fresh
    // load select something else first.
    void pickPreset (const juce::String& name) { ui->presetBox().setText (name, juce::sendNotificationSync); }

    // One block of noise (amplitude > 0) or silence; returns the output peak.
    float block (float amplitude)
    {
        // The noise comes from a generator with a fixed seed, so runs repeat. With amplitude 0 the
        // input is pure silence, and whatever comes out is the engine's tail. Processing is in
        // place, so the same buffer then holds the output, and its peak is taken over both
        // channels.
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (channel, n, amplitude * (2.0f * random.nextFloat() - 1.0f));
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer.getMagnitude (0, blockSize);
    }

    // Leaves a ringing tail in the engine (the longest rooms answer only after a few blocks);
    // returns its level one block later.
    float makeTail()
    {
        // Forty blocks of 512 samples are 20480 samples, about 0.43 seconds at 48 kHz. The silent
        // block that follows no longer contains input, so its peak measures the tail.
        for (int i = 0; i < 40; ++i)
            block (0.5f);
        return block (0.0f);
    }

    juce::StringArray filesInBankFolder() const
    {
        // Each entry is "name:size", so an added, removed or resized file shows, but a rewrite of
        // equal length does not. Sorting is needed because the order of a directory listing is not
        // fixed.
        juce::StringArray names;
        for (const auto& f : folder.banks.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName() + ":" + juce::String (f.getSize()));
        names.sort (false);
        return names;
    }

    // Saves the current parameters as `preset` in `bank` through the dialogs.
    void saveThroughDialogs (const juce::String& bank, const juce::String& preset)
    {
        // Goes the whole way a user goes: form, "Save" (result 1), then "Yes". It fits names that
        // get as far as the confirmation; for a name refused before it, answerConfirm would throw.
        controller().save();
        dialogs->answerForm (1, { { "bankSelect", bank }, { "presetName", preset } });
        dialogs->answerConfirm (true);
    }

    static constexpr int blockSize = 512;
    // Declaration order matters, because members are destroyed in reverse: `ui`, the bar and the
    // dialogs go first, then the processor they are attached to, and the folder with its files
    // last.
    TemporaryFolder folder;
    NimbaraAudioProcessor processor { folder.banks };
    // The fixture keeps its own share, so recorded callbacks can still be answered after the bar
    // has been destroyed.
    const std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<PresetBarComponent> bar;
    std::unique_ptr<PresetBarTestAccess> ui;
    juce::Random random { 7 };
};

// The order counts: picking the bank loads the first entry, and the stepping test wraps from the
// last one to it.
const juce::StringArray factoryNames { "Init Space", "Ethereal Cathedral", "Deep Nebula Cave", "Vocal Plate Room",
                                       "Shimmering Portal" };

// "Init Space" written out by hand: what INIT sets, bypass last.
const std::vector<std::pair<const char*, float>> initSpace {
    { "mode", 1.0f },       { "predelayMs", 0.0f },  { "decaySec", 5.0f },      { "size", 100.0f },
    { "diffusion", 0.0f },  { "lowCutHz", 20.0f },   { "highCutHz", 20000.0f }, { "damping", 0.0f },
    { "epicEngine", 0.0f }, { "modRateHz", 0.5f },   { "modDepth", 0.0f },      { "stereoWidth", 50.0f },
    { "wetDry", 30.0f },    { "inputGainDb", 0.0f }, { "outputGainDb", 0.0f },  { "bypass", 0.0f },
};

// The tolerance grows with the value but not below 1e-5: 20000 Hz may be off by 0.2, while 0.5 may
// be off by 0.00001. Values that went through a skewed range and back are rarely exact.
void expectValue (float actual, float expected, const char* id)
{
    EXPECT_NEAR (actual, expected, 1.0e-5f * std::max (1.0f, std::abs (expected))) << id;
}
} // namespace

//==============================================================================
TEST_F (PresetBarTest, OpeningShowsFactoryWithNothingSelectedAndChangesNoParameter)
{
    // Values no preset holds, as a host might have restored them.
    set (ParameterIds::decaySec, 12.3f);
    set (ParameterIds::wetDry, 61.0f);
    const auto before = values();

    // The second bar opens over a processor that already holds these values, as when an editor is
    // reopened. A preset loaded during setup would overwrite them.
    makeBar();
    pumpMessages();

    EXPECT_EQ (ui->bankBox().getText(), "Factory");
    EXPECT_EQ (ui->presetBox().getText(), "");
    EXPECT_EQ (ui->presetBox().getTextWhenNothingSelected(), "Preset");
    EXPECT_EQ (presetItems(), factoryNames);
    EXPECT_EQ (ui->menuBox().getText(), "Menu");
    EXPECT_EQ (ui->bypass().getButtonText(), "BYPASS");
    EXPECT_EQ (values(), before);
    EXPECT_TRUE (dialogs->requests.empty());
}

TEST_F (PresetBarTest, PickingABankLoadsItsFirstPresetAndAnEmptyBankLoadsNothing)
{
    pickBank ("User");
    EXPECT_TRUE (presetItems().isEmpty());
    // Moved away from the 5.0 of "Init Space", so that the check after picking "Factory" can only
    // pass if the preset was really loaded.
    set (ParameterIds::decaySec, 12.3f);

    pickBank ("Factory");
    EXPECT_EQ (ui->presetBox().getText(), "Init Space");
    expectValue (value (ParameterIds::decaySec), 5.0f, "decaySec");

    set (ParameterIds::decaySec, 12.3f);
    const auto before = values();
    pickBank ("User");
    EXPECT_TRUE (presetItems().isEmpty());
    EXPECT_EQ (ui->presetBox().getText(), "");
    EXPECT_EQ (values(), before);
}

TEST_F (PresetBarTest, StepsWrapBothWaysAndDoNothingOnAnEmptyList)
{
    struct Row
    {
        const char* start; // preset selected first; "" for none
        int step;
        const char* expected;
        float epicEngine; // of the preset that must be loaded
    };
    // With five presets at index 0 to 4, one step back from 0 wraps to 4 and one step on from 4
    // wraps to 0. The last two rows fit a missing selection counted as -1: one step on gives 0,
    // and one step back gives -2, which wraps to 3, "Vocal Plate Room".
    const Row rows[] = {
        { "Init Space", -1, "Shimmering Portal", 100.0f },
        { "Shimmering Portal", 1, "Init Space", 0.0f },
        { "Ethereal Cathedral", 1, "Deep Nebula Cave", 82.0f },
        { "", 1, "Init Space", 0.0f },
        { "", -1, "Vocal Plate Room", 12.0f }, // nothing selected: "<" goes to the second-to-last
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.start) + " " + juce::String (row.step));
        bar->setProcessor (processor); // "Factory", nothing selected
        if (juce::String (row.start).isNotEmpty())
            pickPreset (row.start);
        // None of the expected presets has 55, so the value after the click shows that the preset
        // was loaded and not merely selected in the list.
        set (ParameterIds::epicEngine, 55.0f);

        click (row.step < 0 ? ui->previous() : ui->next());

        EXPECT_EQ (ui->presetBox().getText(), row.expected);
        expectValue (value (ParameterIds::epicEngine), row.epicEngine, "epicEngine");
    }

    pickBank ("User");
    const auto before = values();
    click (ui->previous());
    click (ui->next());
    // Id 0 is how a JUCE combo box says that nothing is selected.
    EXPECT_EQ (ui->presetBox().getSelectedId(), 0);
    EXPECT_EQ (values(), before);
}

TEST_F (PresetBarTest, UndoAndRedoFollowTheUndoHistory)
{
    // Puts an entry into the history first, so that the disabled UNDO button below proves that
    // loading the preset emptied it.
    set (ParameterIds::decaySec, 12.3f);
    flushToUndoHistory();
    // "Factory" is already showing and picking it again would notify nobody, so the test leaves
    // for another bank first.
    pickBank ("User");
    pickBank ("Factory"); // loads "Init Space", which empties the history
    flushToUndoHistory();

    // The buttons take their enabled state from the history on the bar's timer. Calling tick
    // directly avoids waiting for it.
    bar->tick();
    EXPECT_FALSE (ui->undo().isEnabled());
    EXPECT_FALSE (ui->redo().isEnabled());

    // A knob turn: the attachment starts a transaction, then moves the parameter.
    processor.undoManager.beginNewTransaction();
    set (ParameterIds::decaySec, 9.0f);
    flushToUndoHistory();
    bar->tick();
    EXPECT_TRUE (ui->undo().isEnabled());
    EXPECT_FALSE (ui->redo().isEnabled());

    // Undo goes from 9.0 back to the 5.0 that "Init Space" loaded, and the redo below returns to
    // 9.0.
    click (ui->undo());
    expectValue (value (ParameterIds::decaySec), 5.0f, "decaySec");
    bar->tick();
    EXPECT_FALSE (ui->undo().isEnabled());
    EXPECT_TRUE (ui->redo().isEnabled());

    click (ui->redo());
    expectValue (value (ParameterIds::decaySec), 9.0f, "decaySec");
}

TEST_F (PresetBarTest, InitSetsInitSpaceAsOneUndoStepAndClearsTheTail)
{
    pickPreset ("Deep Nebula Cave");
    // Bypass is switched on as a step of its own. INIT must not merge with it: after one undo of
    // INIT, this step has to be there still.
    processor.undoManager.beginNewTransaction();
    set (ParameterIds::bypass, 1.0f);
    flushToUndoHistory();
    const auto before = values();

    // Bypass goes off while the tail is built and on again afterwards, so the parameters again
    // equal `before` when INIT runs.
    set (ParameterIds::bypass, 0.0f);
    ASSERT_GT (makeTail(), 1.0e-3f);
    set (ParameterIds::bypass, 1.0f);
    flushToUndoHistory();

    click (ui->init());
    ASSERT_EQ (dialogs->last()->kind, Kind::confirm);
    EXPECT_EQ (dialogs->last()->icon, Icon::question);
    EXPECT_EQ (dialogs->last()->title, "Initialize Settings");
    EXPECT_EQ (dialogs->last()->message, "Are you sure you want to initialize all parameters to their default settings?");

    dialogs->answerConfirm (true);
    // The list ends with bypass at 0, so INIT also has to lift the bypass that was on when the
    // button was clicked.
    for (const auto& [id, expected] : initSpace)
        expectValue (value (id), expected, id);
    EXPECT_EQ (ui->presetBox().getText(), "Deep Nebula Cave"); // the lists stay as they were
    EXPECT_EQ (block (0.0f), 0.0f) << "the tail rings on";

    // Brings INIT's changes into the history. The single undo that follows must then restore all
    // values at once, which fails if INIT was split over several steps.
    flushToUndoHistory();
    processor.undoManager.undo();
    EXPECT_EQ (values(), before);
    EXPECT_TRUE (processor.undoManager.canUndo()); // the bypass change before INIT
    EXPECT_EQ (block (0.0f), 0.0f) << "the cleared tail came back";
}

TEST_F (PresetBarTest, InitAnsweredNoChangesNothing)
{
    set (ParameterIds::decaySec, 12.3f);
    const auto before = values();
    ASSERT_GT (makeTail(), 1.0e-3f);

    click (ui->init());
    dialogs->answerConfirm (false);

    EXPECT_EQ (values(), before);
    // The engine was not reset either, so the tail still sounds. The limit is just above 0 because
    // another block of decay has passed since it was measured.
    EXPECT_GT (block (0.0f), 0.0f);
}

TEST_F (PresetBarTest, BypassMovesTheParameterAndAutomationMovesTheButtonAndOverlay)
{
    // Paints the bar with its children into a software image, whose pixels can be read back
    // without a window. In the layout the controls start at x = 182 and end at y = 40, so the
    // pixel at (100, 44) shows the bar's own painting.
    const auto overlayRed = [this] {
        juce::Image image (juce::Image::ARGB, 1088, 48, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        bar->paintEntireComponent (g, false);
        return image.getPixelAt (100, 44).getRed(); // below the product name, beside the children
    };
    const auto activeRed = overlayRed();

    click (ui->bypass());
    EXPECT_EQ (value (ParameterIds::bypass), 1.0f);
    EXPECT_EQ (ui->bypass().getButtonText(), "BYPASSED");
    EXPECT_TRUE (ui->bypassShown());
    EXPECT_GT (overlayRed(), activeRed + 10);

    // Set on the message thread, the change reaches the button before the call returns, so nothing
    // has to be pumped here.
    set (ParameterIds::bypass, 0.0f); // the host automates it
    EXPECT_FALSE (ui->bypass().getToggleState());
    EXPECT_EQ (ui->bypass().getButtonText(), "BYPASS");
    EXPECT_EQ (overlayRed(), activeRed);

    // Automation from the host's audio thread arrives through the message queue.
    std::thread ([this] { set (ParameterIds::bypass, 1.0f); }).join();
    // The thread has been joined, so its update is already queued, but the button changes only
    // when the message thread handles it.
    pumpMessages();
    EXPECT_EQ (ui->bypass().getButtonText(), "BYPASSED");
    EXPECT_TRUE (ui->bypassShown());

    // A button state changed without its click action: the timer brings the look along.
    ui->bypass().setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (ui->bypassShown());
    bar->tick();
    EXPECT_FALSE (ui->bypassShown());
    EXPECT_EQ (ui->bypass().getButtonText(), "BYPASS");
    // Brings button and flag back to "on" before the rebinding below, so that a button which still
    // followed the parameter would visibly switch off.
    ui->bypass().setToggleState (true, juce::dontSendNotification);
    bar->tick();

    // A tree without the parameter leaves the button disabled and unbound.
    bar->attachBypass (processor.parameters, "noSuchParameter");
    EXPECT_FALSE (ui->bypass().isEnabled());
    // The bar was given an id the tree does not have. The real bypass parameter now goes to 0 and
    // the button stays on, which shows that the old binding is gone.
    set (ParameterIds::bypass, 0.0f);
    EXPECT_TRUE (ui->bypass().getToggleState());
}

TEST_F (PresetBarTest, KillClearsTheTailWithoutTouchingAParameter)
{
    // Without a measurable tail beforehand, the exact silence checked after KILL would prove
    // nothing.
    ASSERT_GT (makeTail(), 1.0e-3f);
    const auto before = values();

    click (ui->kill());

    EXPECT_EQ (block (0.0f), 0.0f);
    EXPECT_EQ (values(), before);
}

TEST_F (PresetBarTest, MenuRunsItsEntryAndReadsMenuAgain)
{
    // The handler runs during this call. Afterwards the box has to read "Menu" again: a combo box
    // reports only changes, so an entry left selected could not be picked a second time in a row.
    ui->menuBox().setSelectedId (PresetBarController::aboutItem, juce::sendNotificationSync);

    EXPECT_EQ (ui->menuBox().getText(), "Menu");
    ASSERT_EQ (dialogs->count (Kind::message), 1);
    const auto about = dialogs->lastMessage();
    EXPECT_EQ (about.icon, Icon::information);
    EXPECT_EQ (about.title, "About Nimbara");

    // The framework version this build really uses, and the notice JUCE's licence asks for.
    const auto juceVersion =
        juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "." + juce::String (JUCE_BUILDNUMBER);
    EXPECT_TRUE (about.message.startsWith (juce::String ("Version ") + NIMBARA_VERSION
                                           + "\nNimbara\nDeveloped by Orlith\n\nBuilt with JUCE " + juceVersion + "\n"))
        << about.message;
    for (const auto* part : { "GNU General Public License, version 3", "Nimbara itself is distributed",
                              "JUCE is a trademark of", "https://www.gnu.org/licenses/gpl-3.0.html" })
        EXPECT_TRUE (about.message.contains (part)) << part;
    // Holds as long as the major version of the framework is not 8. With that version the "Built
    // with JUCE" line checked above would itself contain this text, and the two checks would
    // contradict each other.
    EXPECT_FALSE (about.message.contains ("JUCE 8"));

    // The chooser is left unanswered: the menu text returns as soon as the entry has run and does
    // not wait for the user's choice.
    ui->menuBox().setSelectedId (PresetBarController::importItem, juce::sendNotificationSync);
    EXPECT_EQ (dialogs->last()->kind, Kind::openFile);
    EXPECT_EQ (ui->menuBox().getText(), "Menu");
}

//==============================================================================
TEST_F (PresetBarTest, SaveDialogAsksForPresetAndBank)
{
    pickBank ("User");
    click (ui->save());

    ASSERT_EQ (dialogs->last()->kind, Kind::form);
    const auto& form = dialogs->last()->form;
    EXPECT_EQ (form.title, "Save Preset");
    EXPECT_EQ (form.message, "Configure bank and preset names:");
    ASSERT_EQ (form.fields.size(), 2u);
    EXPECT_EQ (form.fields[0].name, "presetName");
    EXPECT_EQ (form.fields[0].label, "Preset Name:");
    EXPECT_EQ (form.fields[0].initialText, "New Preset");
    EXPECT_FALSE (form.fields[0].isList);
    EXPECT_EQ (form.fields[1].name, "bankSelect");
    EXPECT_EQ (form.fields[1].label, "Bank:");
    EXPECT_EQ (form.fields[1].initialText, "User");
    EXPECT_TRUE (form.fields[1].isList);
    // The list offers the existing banks, but the field also takes a name that is not among them;
    // later tests create "Live" that way.
    EXPECT_EQ (form.fields[1].choices, bankManager().getBankNames());
    ASSERT_EQ (form.buttons.size(), 2u);
    EXPECT_EQ (form.buttons[0].text, "Save");
    EXPECT_EQ (form.buttons[0].result, 1);
    EXPECT_EQ (form.buttons[1].text, "Cancel");
    EXPECT_EQ (form.buttons[1].result, 0);

    // Cancel changes nothing.
    const auto files = filesInBankFolder();
    // The bank text is filled in although the result is Cancel, so code that looked at the text
    // before the result would go on to a confirmation and raise the count of requests above 1.
    dialogs->answerForm (0, { { "bankSelect", "Live" } });
    EXPECT_EQ (dialogs->requests.size(), 1u);
    EXPECT_EQ (filesInBankFolder(), files);

    // From the factory bank the field offers "User", where a save can go.
    pickBank ("Factory");
    click (ui->save());
    EXPECT_EQ (dialogs->last()->form.fields[1].initialText, "User");
}

TEST_F (PresetBarTest, SaveRefusesEmptyNamesAndTheFactoryBankInThatOrder)
{
    const juce::String emptyBank = "Bank name cannot be empty.";
    const juce::String factory =
        "Cannot save presets directly to the read-only 'Factory' bank. Please choose a different bank name.";
    const juce::String emptyPreset = "Preset name cannot be empty.";

    struct Row
    {
        const char* bank;
        const char* preset;
        const juce::String& message;
    };
    // The rows fix the order of the checks. With both names empty the bank is reported, and
    // "Factory" with an empty preset gets the factory message, so the bank is judged before the
    // preset. Names count without the blanks around them, and "Factory" is recognised in any of
    // the letter cases tried.
    const Row rows[] = {
        { "", "", emptyBank },           { "  \t", "Pad", emptyBank },  { "Factory", "", factory },
        { " Factory ", "Pad", factory }, { "factory", "Pad", factory }, { "FACTORY", "Pad", factory },
        { "Live", "   ", emptyPreset },
    };

    const auto files = filesInBankFolder();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.bank) + "/" + row.preset);
        // Starts each row from an empty list, so that the expected size of 2 means exactly one
        // form and one message.
        dialogs->requests.clear();
        controller().save();
        dialogs->answerForm (1, { { "bankSelect", row.bank }, { "presetName", row.preset } });

        ASSERT_EQ (dialogs->requests.size(), 2u); // no confirmation was asked
        EXPECT_EQ (dialogs->last()->kind, Kind::message);
        EXPECT_EQ (dialogs->last()->icon, Icon::warning);
        EXPECT_EQ (dialogs->last()->title, "Save Preset");
        EXPECT_EQ (dialogs->last()->message, row.message);
    }

    EXPECT_EQ (filesInBankFolder(), files);
}

TEST_F (PresetBarTest, SaveIntoANewBankShowsItWithThePresetSelected)
{
    set (ParameterIds::decaySec, 12.3f);
    const auto before = values();

    controller().save();
    dialogs->answerForm (1, { { "bankSelect", "  Live " }, { "presetName", " Pad  " } });

    ASSERT_EQ (dialogs->last()->kind, Kind::confirm);
    EXPECT_EQ (dialogs->last()->icon, Icon::question);
    EXPECT_EQ (dialogs->last()->title, "Confirm Save");
    // The question already shows the trimmed names: "  Live " became 'Live' and " Pad  " became
    // 'Pad'. Nothing may have been written yet, which the next check makes sure of.
    EXPECT_EQ (dialogs->last()->message, "Are you sure you want to save the preset 'Pad' to bank 'Live'?");
    EXPECT_FALSE (bankManager().getBankFile ("Live").exists());

    dialogs->answerConfirm (true);

    EXPECT_TRUE (bankItems().contains ("Live"));
    EXPECT_EQ (ui->bankBox().getText(), "Live");
    EXPECT_EQ (presetItems(), juce::StringArray { "Pad" });
    EXPECT_EQ (ui->presetBox().getText(), "Pad");
    // Selecting the new preset in the list must leave the sound as it is: the values are compared
    // exactly with those before the save.
    EXPECT_EQ (values(), before);
    EXPECT_EQ (dialogs->count (Kind::message), 0);

    // "No" writes nothing.
    controller().save();
    dialogs->answerForm (1, { { "bankSelect", "Other" }, { "presetName", "Pad" } });
    dialogs->answerConfirm (false);
    EXPECT_FALSE (bankManager().getBankFile ("Other").exists());
}

TEST_F (PresetBarTest, SaveIntoTheUserBankNamedInAnotherCaseShowsTheUserBank)
{
    const auto factory = bankManager().getPresetNames ("Factory");

    // The second spelling saves over the "Pad" that the first one wrote, so the bank still lists
    // it once and no second user bank appears.
    for (const auto* typed : { "user", " USER " })
    {
        SCOPED_TRACE (typed);
        controller().save();
        dialogs->answerForm (1, { { "bankSelect", typed }, { "presetName", "Pad" } });

        ASSERT_EQ (dialogs->last()->kind, Kind::confirm);
        EXPECT_EQ (dialogs->last()->message, "Are you sure you want to save the preset 'Pad' to bank 'User'?");
        dialogs->answerConfirm (true);

        EXPECT_EQ (ui->bankBox().getText(), "User");
        EXPECT_EQ (presetItems(), juce::StringArray { "Pad" });
        EXPECT_EQ (ui->presetBox().getText(), "Pad");
        EXPECT_EQ (bankItems(), bankManager().getBankNames());
        EXPECT_EQ (bankItems().size(), 2);
    }

    EXPECT_EQ (bankManager().getPresetNames ("Factory"), factory);
}

TEST_F (PresetBarTest, ResavingAPresetMovesItToTheEndSelected)
{
    saveThroughDialogs ("Live", "One");
    saveThroughDialogs ("Live", "Two");
    // A value the first "One" did not have, so that loading it at the end tells the new contents
    // from the old.
    set (ParameterIds::decaySec, 3.3f);
    saveThroughDialogs ("Live", "One");

    EXPECT_EQ (presetItems(), (juce::StringArray { "Two", "One" }));
    EXPECT_EQ (ui->presetBox().getText(), "One");
    // The item id is the position in the bank plus 1: "Two" is now 1 and the saved-again "One" is
    // 2.
    EXPECT_EQ (ui->presetBox().getSelectedId(), 2);

    // "One" is already selected, so picking it would load nothing. Going through "Two" forces a
    // real load, and 8.0 makes sure that 3.3 is not just left over.
    set (ParameterIds::decaySec, 8.0f);
    pickPreset ("Two");
    pickPreset ("One");
    expectValue (value (ParameterIds::decaySec), 3.3f, "decaySec");
}

TEST_F (PresetBarTest, AFailedSaveIsReportedWithWhyAndLeavesTheLists)
{
    // Where the bank file would go there is a folder (not empty, so it cannot simply be removed).
    folder.banks.getChildFile ("Blocked.nmbk").getChildFile ("keep").create();

    struct Row
    {
        const char* bank;
        const char* why;
    };
    const Row rows[] = {
        { "Blocked", "could not be written in the bank folder" },
        { "a:b", "cannot contain the characters < > : \" / \\ | ? *" },
        { "CON", "a device name the system reserves" },
        { "Trailing.", "cannot end with a dot" },
    };

    // Selects a preset other than the first, so that a list rebuilt or reset after a failed save
    // would be noticed.
    pickBank ("Factory");
    pickPreset ("Vocal Plate Room");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.bank);
        // Names such as "a:b" pass the form and are asked about like any other; the refusal comes
        // as a message after the "Yes". If they were refused earlier, answerConfirm inside this
        // helper would throw.
        saveThroughDialogs (row.bank, "Pad");

        ASSERT_EQ (dialogs->last()->kind, Kind::message);
        EXPECT_EQ (dialogs->last()->icon, Icon::warning);
        EXPECT_EQ (dialogs->last()->title, "Save Preset");
        EXPECT_TRUE (dialogs->last()->message.startsWith ("The preset 'Pad' could not be saved to bank '"
                                                          + juce::String (row.bank) + "'."));
        EXPECT_TRUE (dialogs->last()->message.contains (row.why)) << dialogs->last()->message;

        EXPECT_EQ (ui->bankBox().getText(), "Factory");
        EXPECT_EQ (ui->presetBox().getText(), "Vocal Plate Room");
        EXPECT_EQ (presetItems(), factoryNames);
    }
}

//==============================================================================
TEST_F (PresetBarTest, ImportOfASameNamedBankReplacesItAndLoadsItsFirstPreset)
{
    saveThroughDialogs ("Live", "Old");

    // Another folder's "Live" bank with other presets.
    {
        // A second processor over the "Outside" folder writes a real bank file there. Both of its
        // presets hold a decay of 9.0, and the scope ends it before the import starts.
        NimbaraAudioProcessor other (folder.outside);
        auto* decay = other.parameters.getParameter (ParameterIds::decaySec);
        decay->setValueNotifyingHost (decay->convertTo0to1 (9.0f));
        ASSERT_TRUE (other.bankManager.savePreset ("Live", "New"));
        ASSERT_TRUE (other.bankManager.savePreset ("Live", "Newer"));
    }
    set (ParameterIds::decaySec, 2.0f);
    // Leaves "Live" so that the import itself has to bring it back. This also loads "Init Space"
    // with a decay of 5.0, so the 9.0 expected later must come from the imported "New".
    pickBank ("Factory");

    ui->menuBox().setSelectedId (PresetBarController::importItem, juce::sendNotificationSync);
    ASSERT_EQ (dialogs->last()->kind, Kind::openFile);
    EXPECT_EQ (dialogs->last()->title, "Select Bank to Import");
    EXPECT_EQ (dialogs->last()->pattern, "*.nmbk");
    dialogs->answerFile (folder.outside.getChildFile ("Live.nmbk"));

    const auto banks = bankItems();
    EXPECT_EQ (std::count (banks.begin(), banks.end(), juce::String ("Live")), 1); // replaced, not added
    EXPECT_EQ (ui->bankBox().getText(), "Live");
    EXPECT_EQ (presetItems(), (juce::StringArray { "New", "Newer" }));
    EXPECT_EQ (ui->presetBox().getText(), "New");
    expectValue (value (ParameterIds::decaySec), 9.0f, "decaySec");
    EXPECT_EQ (dialogs->count (Kind::message), 0);

    // Cancelling the chooser changes nothing.
    controller().importBank();
    dialogs->answerFile ({});
    EXPECT_EQ (ui->bankBox().getText(), "Live");
}

TEST_F (PresetBarTest, AFailedImportOrExportIsReportedWithWhy)
{
    const auto oddName = folder.outside.getChildFile ("a:b.nmbk");
    oddName.replaceWithText ("<NimbaraBank name=\"a:b\"/>");
    // Kept to show that a failed import leaves the bank list as it was.
    const auto lists = controller().getLists().bankText;

    struct Row
    {
        juce::File file;
        const char* why;
    };
    const Row imports[] = {
        { folder.outside.getChildFile ("Missing.nmbk"), "The file does not exist." },
        { oddName, "Its name cannot be a bank name." },
    };
    for (const auto& row : imports)
    {
        SCOPED_TRACE (row.file.getFileName());
        controller().importBank();
        dialogs->answerFile (row.file);

        ASSERT_EQ (dialogs->last()->kind, Kind::message);
        EXPECT_EQ (dialogs->last()->icon, Icon::warning);
        EXPECT_EQ (dialogs->last()->title, "Import Bank");
        EXPECT_TRUE (dialogs->last()->message.contains ("could not be imported")) << dialogs->last()->message;
        EXPECT_TRUE (dialogs->last()->message.contains (row.why)) << dialogs->last()->message;
        EXPECT_EQ (controller().getLists().bankText, lists);
    }

    // Export: into a folder that is not there, and onto the bank's own file.
    const Row exports[] = {
        { folder.root.getChildFile ("Nowhere").getChildFile ("Copy.nmbk"), "The file could not be written there." },
        { folder.banks.getChildFile ("Factory"), "That is the bank's own file." },
    };
    // "Factory" is given without an extension. Export forces ".nmbk", as the "Copy.xml" case below
    // shows, so the name becomes that of the bank's own file in the bank folder.
    for (const auto& row : exports)
    {
        SCOPED_TRACE (row.file.getFullPathName());
        controller().exportBank();
        ASSERT_EQ (dialogs->last()->kind, Kind::saveFile);
        EXPECT_EQ (dialogs->last()->title, "Export Bank");
        EXPECT_EQ (dialogs->last()->pattern, "*.nmbk");
        dialogs->answerFile (row.file);

        ASSERT_EQ (dialogs->last()->kind, Kind::message);
        EXPECT_EQ (dialogs->last()->title, "Export Bank");
        EXPECT_TRUE (dialogs->last()->message.contains ("'Factory' could not be exported")) << dialogs->last()->message;
        EXPECT_TRUE (dialogs->last()->message.contains (row.why)) << dialogs->last()->message;
    }

    // A good export says nothing and forces the extension.
    const auto messages = dialogs->count (Kind::message);
    controller().exportBank();
    dialogs->answerFile (folder.outside.getChildFile ("Copy.xml"));
    EXPECT_EQ (dialogs->count (Kind::message), messages);
    EXPECT_TRUE (folder.outside.getChildFile ("Copy.nmbk").existsAsFile());
}

TEST_F (PresetBarTest, DefaultBanksCannotBeRenamedOrDeletedInAnyLetterCase)
{
    // On a file system that tells letter case apart these are banks of their own, as earlier
    // versions saved them (saving now goes to the default bank itself).
    for (const auto* name : { "factory", "USER" })
        ASSERT_TRUE (folder.banks.getChildFile (juce::String (name) + ".nmbk")
                         .replaceWithText ("<NimbaraBank><Preset name=\"Pad\"><Parameters/></Preset></NimbaraBank>"));
    controller().refreshBankBox();
    // Taken after the two files were placed, so the comparison at the end covers just what
    // renaming and deleting did.
    const auto files = filesInBankFolder();

    for (const auto* bank : { "Factory", "User", "factory", "USER" })
    {
        SCOPED_TRACE (bank);
        controller().showBank (bank);

        // The refusal comes at once as a message. No form opens first, which the count after the
        // loop confirms for all four names.
        controller().renameBank();
        ASSERT_EQ (dialogs->last()->kind, Kind::message);
        EXPECT_EQ (dialogs->last()->icon, Icon::warning);
        EXPECT_EQ (dialogs->last()->title, "Rename Bank");
        EXPECT_EQ (dialogs->last()->message, "Cannot rename the default bank '" + juce::String (bank) + "'.");

        controller().deleteBank();
        ASSERT_EQ (dialogs->last()->kind, Kind::message);
        EXPECT_EQ (dialogs->last()->title, "Delete Bank");
        EXPECT_EQ (dialogs->last()->message, "Cannot delete the default bank '" + juce::String (bank) + "'.");
    }

    EXPECT_EQ (dialogs->count (Kind::form) + dialogs->count (Kind::confirm), 0);
    EXPECT_EQ (filesInBankFolder(), files);
}

TEST_F (PresetBarTest, DeletingAnotherBankReturnsToFactoryWithInitSpaceLoaded)
{
    saveThroughDialogs ("Live", "Pad");
    // Neither "Pad" nor "Init Space" has this decay, so the 5.0 at the end shows that the factory
    // preset was loaded after the deletion.
    set (ParameterIds::decaySec, 17.0f);

    ui->menuBox().setSelectedId (PresetBarController::deleteItem, juce::sendNotificationSync);
    ASSERT_EQ (dialogs->last()->kind, Kind::confirm);
    EXPECT_EQ (dialogs->last()->icon, Icon::warning);
    EXPECT_EQ (dialogs->last()->title, "Confirm Delete Bank");
    EXPECT_EQ (dialogs->last()->message, "Are you sure you want to delete the bank 'Live'? This action cannot be undone.");

    dialogs->answerConfirm (true);

    EXPECT_FALSE (bankManager().getBankFile ("Live").exists());
    EXPECT_FALSE (bankItems().contains ("Live"));
    EXPECT_EQ (ui->bankBox().getText(), "Factory");
    EXPECT_EQ (ui->presetBox().getText(), "Init Space");
    expectValue (value (ParameterIds::decaySec), 5.0f, "decaySec");
}

TEST_F (PresetBarTest, RenameMovesTheBankAndIsSilentOnATakenName)
{
    saveThroughDialogs ("Live", "Pad");

    controller().renameBank();
    ASSERT_EQ (dialogs->last()->kind, Kind::form);
    const auto& form = dialogs->last()->form;
    EXPECT_EQ (form.title, "Rename Bank");
    EXPECT_EQ (form.message, "Enter a new name for the bank:");
    ASSERT_EQ (form.fields.size(), 1u);
    EXPECT_EQ (form.fields[0].name, "bankName");
    EXPECT_EQ (form.fields[0].label, "Bank Name");
    EXPECT_EQ (form.fields[0].initialText, "Live");
    ASSERT_EQ (form.buttons.size(), 2u);
    EXPECT_EQ (form.buttons[0].text, "Rename");
    EXPECT_EQ (form.buttons[0].result, 1);
    EXPECT_EQ (form.buttons[1].text, "Cancel");
    EXPECT_EQ (form.buttons[1].result, 0);

    dialogs->answerForm (1, { { "bankName", " Stage " } });
    EXPECT_EQ (ui->bankBox().getText(), "Stage");
    EXPECT_EQ (presetItems(), juce::StringArray { "Pad" });
    // Unlike picking a bank, renaming shows it under the new name with no preset selected.
    EXPECT_EQ (ui->presetBox().getText(), "");
    EXPECT_TRUE (bankItems().contains ("Stage"));
    EXPECT_FALSE (bankItems().contains ("Live"));

    // Onto an existing bank: nothing happens and nothing is said.
    const auto files = filesInBankFolder();
    const auto requests = dialogs->requests.size();
    controller().renameBank();
    dialogs->answerForm (1, { { "bankName", "User" } });
    // The one extra request is the rename form itself; neither a confirmation nor a warning
    // follows it.
    EXPECT_EQ (dialogs->requests.size(), requests + 1);
    EXPECT_EQ (ui->bankBox().getText(), "Stage");
    EXPECT_EQ (filesInBankFolder(), files);
}

TEST_F (PresetBarTest, AnswersArrivingAfterTheBarClosedActOnNothing)
{
    saveThroughDialogs ("Live", "Pad");

    // `open` leaves one dialog waiting, and `answer` replies to it after the bar is gone. "save
    // confirmation" answers the form while the bar still lives, so that the question after it is
    // the one left open.
    struct Row
    {
        const char* what;
        std::function<void (PresetBarController&)> open;
        std::function<void (ScriptedDialogs&)> answer;
    };
    const auto yes = [] (ScriptedDialogs& d) { d.answerConfirm (true); };
    const Row rows[] = {
        { "save form", [] (auto& c) { c.save(); },
          [] (auto& d) {
              d.answerForm (1, { { "bankSelect", "Late" }, { "presetName", "Pad" } });
          } },
        { "save confirmation",
          [this] (auto& c) {
              c.save();
              dialogs->answerForm (1, { { "bankSelect", "Late" }, { "presetName", "Pad" } });
          },
          yes },
        { "init", [] (auto& c) { c.initialise(); }, yes },
        { "delete", [] (auto& c) { c.deleteBank(); }, yes },
        { "rename", [] (auto& c) { c.renameBank(); },
          [] (auto& d) {
              d.answerForm (1, { { "bankName", "Late" } });
          } },
        { "import", [] (auto& c) { c.importBank(); },
          [this] (auto& d) { d.answerFile (folder.banks.getChildFile ("Live.nmbk")); } },
        { "export", [] (auto& c) { c.exportBank(); },
          [this] (auto& d) { d.answerFile (folder.outside.getChildFile ("Late.nmbk")); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        makeBar();
        // "Live" is neither of the default banks, so renaming and deleting get as far as a dialog.
        // On "Factory" they would end in a warning with nothing to answer.
        controller().showBank ("Live");
        // A value that the "Pad" stored in "Live" does not have, so a late import or INIT would
        // show in the comparison with `before`.
        set (ParameterIds::decaySec, 12.3f);
        const auto before = values();
        const auto files = filesInBankFolder();
        const auto requests = dialogs->requests.size();
        row.open (controller());
        // At least one new request is required rather than exactly one, because the save
        // confirmation row adds both its form and the question.
        ASSERT_GT (dialogs->requests.size(), requests);
        const auto opened = dialogs->requests.size();

        // `ui` refers into the bar and goes first. The recorded callbacks live on in `dialogs`,
        // which the fixture still shares.
        ui.reset();
        bar.reset(); // the editor closes
        row.answer (*dialogs);

        EXPECT_EQ (values(), before);
        EXPECT_EQ (filesInBankFolder(), files);
        EXPECT_FALSE (folder.outside.getChildFile ("Late.nmbk").exists());
        EXPECT_EQ (dialogs->requests.size(), opened); // and nothing new was shown
        EXPECT_GT (makeTail(), 0.0f);                 // INIT's reset was not requested either
    }
}

// The editor closes while a dialog or chooser is open, a tick is due and a list pick is still
// queued: releasing the dialogs must find the bar whole, run no tick and act on nothing.
TEST_F (PresetBarTest, ClosingWithADialogOpenRunsNoTickAndFindsTheBarWhole)
{
    const struct
    {
        const char* what;
        void (PresetBarController::*open)();
    } rows[] = {
        { "save form", &PresetBarController::save },
        { "about message", &PresetBarController::showAbout },
        { "init confirmation", &PresetBarController::initialise },
        { "import chooser", &PresetBarController::importBank },
        { "export chooser", &PresetBarController::exportBank },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        DispatchingOnReleaseDialogs::Release release;
        // The pointer is moved into the bar, which then holds the only share, so destroying the
        // bar also destroys the dialogs. `closingDialogs` is therefore valid just until
        // closing.reset().
        auto owned = std::make_shared<DispatchingOnReleaseDialogs> (release);
        auto& closingDialogs = *owned;
        auto closing = std::make_unique<PresetBarComponent> (std::move (owned));
        closingDialogs.bar = closing.get();
        closing->attachBypass (processor.parameters, ParameterIds::bypass);
        closing->setProcessor (processor);
        const auto children = closing->getNumChildComponents();

        PresetBarTestAccess access (*closing);
        (access.controller().*row.open)();
        ASSERT_EQ (closingDialogs.requests.size(), 1u);

        set (ParameterIds::decaySec, 12.3f);
        const auto before = values();
        // Queues the choice of the second preset without delivering it. If the bar still handled
        // it while closing, that preset's values would replace the ones stored in `before`.
        access.presetBox().setSelectedId (2, juce::sendNotificationAsync);

        // The whole check happens inside this call: the dialogs' destructor looks at the
        // half-destroyed bar, writes to `release` and empties the queue.
        closing.reset();

        EXPECT_FALSE (release.timerRunning);
        // The same count as before closing means that the dialogs were released before the bar
        // began to take its children away.
        EXPECT_EQ (release.childrenLeft, children);
        EXPECT_EQ (values(), before); // the queued pick loaded nothing
    }
}

TEST_F (PresetBarTest, TheFirstListedPresetLoadsEvenAfterAnUnnamedOne)
{
    // Hand-edited bank: an unnamed preset keeps its position, so "Second" is item 2.
    folder.banks.getChildFile ("Odd.nmbk")
        .replaceWithText ("<NimbaraBank name=\"Odd\">"
                          "<Preset name=\"\"><Parameters><PARAM id=\"decaySec\" value=\"3\"/></Parameters></Preset>"
                          "<Preset name=\"Second\"><Parameters><PARAM id=\"decaySec\" value=\"9\"/></Parameters></Preset>"
                          "</NimbaraBank>");
    // The file was written behind the manager's back. The manager has to read the folder again
    // before the box is filled from it.
    bankManager().refreshBankList();
    controller().refreshBankBox();

    pickBank ("Odd");

    EXPECT_EQ (presetItems(), juce::StringArray { "Second" });
    // The id follows the position in the bank file and not the place in the list: "Second" is the
    // one visible item but keeps id 2. Taking item 1 as the first preset would mean the unnamed
    // one, whose decay is 3.
    EXPECT_EQ (ui->presetBox().getSelectedId(), 2);
    expectValue (value (ParameterIds::decaySec), 9.0f, "decaySec");
}

//==============================================================================
TEST (PresetBarLayout, FillsTheRowFromTheLeftAndGivesWhatIsLeft)
{
    // The 48 high bar less 8 above and below gives the height of 32. The bank box ends at 182 +
    // 100 = 282, and a gap of 10 puts the preset box at 292. KILL ends at 1012 + 54 = 1066.
    const auto full = PresetBarLayout::forBounds ({ 0, 0, 1088, 48 });
    EXPECT_EQ (full.bankBox, juce::Rectangle<int> (182, 8, 100, 32));
    EXPECT_EQ (full.presetBox, juce::Rectangle<int> (292, 8, 200, 32));
    EXPECT_EQ (full.nextButton, juce::Rectangle<int> (534, 8, 28, 32));
    EXPECT_EQ (full.menuBox, juce::Rectangle<int> (828, 8, 80, 32));
    EXPECT_EQ (full.killButton, juce::Rectangle<int> (1012, 8, 54, 32)); // ends 10 short of the row

    // A narrow bar: the entry that no longer fits gets the rest, later ones nothing.
    const auto narrow = PresetBarLayout::forBounds ({ 0, 0, 400, 10 });
    // The usable row ends 12 before the right edge, at 388, so the preset box gets 388 - 292 = 96
    // of its usual 200. The height of 10 less 16 would be negative and is held at 0.
    EXPECT_EQ (narrow.presetBox, juce::Rectangle<int> (292, 8, 96, 0));
    EXPECT_EQ (narrow.previousButton.getWidth(), 0);
    EXPECT_EQ (narrow.killButton.getWidth(), 0);
}
