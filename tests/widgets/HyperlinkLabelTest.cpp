/*
 * Tests the link label in a real X11 session under GTK. The fixture builds a frame, a panel and
 * the label. Send and Press hand synthetic mouse and key events straight to the label's handler,
 * while wxUIActionSimulator produces real pointer and keyboard input through the X server.
 * ScreenShot reads the label's pixels from the X server to check its colours, underline and focus
 * frame. Popup menus are counted and answered by keystrokes queued from the menu-open handler.
 * BrowserLaunchTest adds a temporary folder holding a recording script and a .desktop entry, puts
 * both on PATH and the XDG variables, and reloads wx's MIME tables, so a launch shows up as a file
 * the script writes.
 */
#include "HyperlinkLabel.h"
#include "WidgetTesting.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/mimetype.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Used as both the text and the target of the label that SetUp builds.
const char kAddress[] = "http://kestrix.example/";
// The foreground colours expected for an unvisited and a visited link, compared exactly against
// the label and the screen pixels.
const wxColour kLinkColour(0, 0, 255);
const wxColour kVisitedColour(79, 47, 79);

// The error box text, compared verbatim with the message box the label shows when no browser can
// be started.
const char kLoadError[] =
    "Error loading the web browser.\n"
    "A default web browser may not be installed or properly setup.\n"
    "\n"
    "Right 'click' on link and left click on \"Copy\".\n"
    "Paste location into the address bar of your browser.";

// Yields an empty string when the clipboard cannot be opened or holds no text.
wxString ClipboardText() {
    wxTextDataObject data;
    if (wxTheClipboard->Open()) {
        wxTheClipboard->GetData(data);
        wxTheClipboard->Close();
    }
    return data.GetText();
}

// The ASSERT only returns from this helper; the calling test goes on with whatever the clipboard
// held.
void SetClipboardText(const wxString& text) {
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

// Shifts the masked bits down by the mask's trailing zero bits. For example, pixel 0x123456 with
// mask 0x00ff00 keeps 0x3400 and shifts it right 8 times to 0x34. Only the low 8 bits survive the
// cast.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
    unsigned long value = pixel & mask;
    for (; mask != 0 && (mask & 1) == 0; mask >>= 1) {
        value >>= 1;
    }
    return static_cast<unsigned char>(value);
}

// What the X server shows of a window, read afresh: wx's screen DC keeps
// returning the first picture it took under GTK 3.
wxImage ScreenShot(wxWindow* window) {
    // Screen coordinates are used, so the window must be mapped; if no display opens, the returned
    // image keeps its initial black pixels.
    const wxRect rect = window->GetScreenRect();
    wxImage image(rect.GetSize());
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return image;
    }
    // Reads the root window at the label's place, so it captures whatever is on top there.
    XImage* shot = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, rect.width,
                             rect.height, AllPlanes, ZPixmap);
    if (shot != nullptr) {
        for (int y = 0; y < rect.height; ++y) {
            for (int x = 0; x < rect.width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.SetRGB(x, y, Channel(pixel, shot->red_mask), Channel(pixel, shot->green_mask),
                             Channel(pixel, shot->blue_mask));
            }
        }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

// Exact comparison with no tolerance, so antialiased pixels near a colour do not count.
bool Is(const wxImage& image, int x, int y, const wxColour& colour) {
    return image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
           image.GetBlue(x, y) == colour.Blue();
}

int CountPixels(const wxImage& image, const wxColour& colour) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            count += Is(image, x, y, colour);
        }
    }
    return count;
}

// The most pixels of one row that are not background: an underline inks
// (antialiased, so not always in the text's exact colour) the whole row,
// while glyphs leave gaps.
int WidestInkedRow(const wxImage& image) {
    // The top-left pixel is taken as the background, so that corner must not be ink.
    const wxColour background(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
    int widest = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        int inked = 0;
        for (int x = 0; x < image.GetWidth(); ++x) {
            inked += !Is(image, x, y, background);
        }
        widest = std::max(widest, inked);
    }
    return widest;
}

class HyperlinkLabelTest : public testing::Test {
protected:
    // Every test starts with a label whose text and target are both kAddress.
    void SetUp() override { Build(kAddress, kAddress); }

    void TearDown() override { Dispose(); }

    void Build(const wxString& text, const wxString& url) {
        // Tearing down the previous frame first lets a test rebuild the label with other text or
        // another target.
        Dispose();
        owner = new wxFrame(nullptr, wxID_ANY, "Owner", wxPoint(100, 100), wxSize(400, 160));
        auto* panel = new wxPanel(owner);
        label = new HyperlinkLabel(panel, wxID_ANY, text, wxPoint(40, 40), wxDefaultSize, 0,
                                   "statictextlink2", url);
        owner->Show();
        // The result is not checked; pointer moves and screenshots later rely on the label being
        // mapped.
        PumpUntil([this] { return label->IsShownOnScreen(); }, kWidgetTimeoutMs);
    }

    void Dispose() {
        if (owner != nullptr) {
            // Off the label's place, so that the next one gets no enter event.
            wxUIActionSimulator().MouseMove(0, 0);
            delete owner;
            owner = nullptr;
        }
    }

    // Sends a mouse event of the given type to the label, as GTK would;
    // true when the label let the default handling go on.
    bool Send(wxEventType type) {
        // (3, 3) lies inside the label, as a pointer over it would report.
        wxMouseEvent event(type);
        event.SetEventObject(label);
        event.SetPosition(wxPoint(3, 3));
        label->GetEventHandler()->ProcessEvent(event);
        return event.GetSkipped();
    }

    // Sends a key press to the label, as GTK would to the focused window;
    // true when the label let it go on.
    bool Press(int key, int modifiers = wxMOD_NONE) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.SetEventObject(label);
        event.m_keyCode = key;
        // Each flag is tested separately, and a nonzero result becomes true.
        event.SetControlDown(modifiers & wxMOD_CONTROL);
        event.SetShiftDown(modifiers & wxMOD_SHIFT);
        event.SetAltDown(modifiers & wxMOD_ALT);
        label->GetEventHandler()->ProcessEvent(event);
        return event.GetSkipped();
    }

    // Counts the label's popup menus and answers each with the given keys,
    // typed once it is up; Escape when the list runs out. `inspect` sees
    // each menu as it opens.
    void AnswerMenus(std::vector<std::vector<int>> answers,
                     std::function<void(const wxMenu*)> inspect = {}) {
        // Bound to the current label only, so a label rebuilt later has no such handler. Skip lets
        // the menu's own handling go on. The keys are queued with CallAfter so they are typed once
        // the popup is up and its loop is processing events. inspect runs at once, while the menu
        // is opening.
        label->Bind(wxEVT_MENU_OPEN, [this, answers, inspect](wxMenuEvent& event) {
            event.Skip();
            const std::vector<int> keys =
                menus < answers.size() ? answers[menus] : std::vector<int>{WXK_ESCAPE};
            ++menus;
            label->CallAfter([keys] {
                wxUIActionSimulator keyboard;
                for (int key : keys) {
                    keyboard.Char(key);
                }
            });
            if (inspect) {
                inspect(event.GetMenu());
            }
        });
    }

    // The label is a grandchild of this frame and is deleted with it.
    wxFrame* owner = nullptr;
    HyperlinkLabel* label = nullptr;
    // Counts every menu opened through AnswerMenus in this test; Build does not reset it.
    size_t menus = 0;
};

TEST_F(HyperlinkLabelTest, StartsAsAnUnderlinedLinkThatFitsItsText) {
    EXPECT_EQ(label->GetLabel(), kAddress);
    EXPECT_EQ(label->GetToolTipText(), kAddress);
    EXPECT_EQ(label->GetForegroundColour(), kLinkColour);
    EXPECT_TRUE(label->GetFont().GetUnderlined());
    EXPECT_EQ(label->GetName(), "statictextlink2");
    EXPECT_EQ(label->GetPosition(), wxPoint(40, 40));
    EXPECT_EQ(label->GetSize(), label->GetBestSize());
    // No cursor is set until the pointer has entered the label.
    EXPECT_FALSE(label->GetCursor().IsOk());
    EXPECT_TRUE(label->IsKindOf(wxCLASSINFO(wxGenericStaticText)));
}

TEST_F(HyperlinkLabelTest, PaintsTheColourOfItsStateAndItsUnderline) {
    wxImage shot;
    // The first screenshots may come before the label is painted, so they are retaken until
    // link-coloured pixels appear.
    ASSERT_TRUE(PumpUntil(
        [&] {
            shot = ScreenShot(label);
            return CountPixels(shot, kLinkColour) > 0;
        },
        kWidgetTimeoutMs));
    EXPECT_EQ(CountPixels(shot, kVisitedColour), 0);
    // The underline must ink one row across at least 90% of the width; for a label 200 pixels
    // wide, that is 180 pixels.
    EXPECT_GE(WidestInkedRow(shot), shot.GetWidth() * 9 / 10);

    // The foreground colour changes at once, while the screen follows at the next paint, hence the
    // polling below.
    label->SetVisitedState(true);
    EXPECT_EQ(label->GetForegroundColour(), kVisitedColour);
    ASSERT_TRUE(PumpUntil(
        [&] {
            shot = ScreenShot(label);
            return CountPixels(shot, kLinkColour) == 0 && CountPixels(shot, kVisitedColour) > 0;
        },
        kWidgetTimeoutMs));

    const wxSize size = label->GetSize();
    label->SetLinkUnderlined(false);
    EXPECT_FALSE(label->GetFont().GetUnderlined());
    // Dropping the underline must not change the label's size.
    EXPECT_EQ(label->GetSize(), size);
    EXPECT_TRUE(PumpUntil(
        [&] {
            shot = ScreenShot(label);
            return WidestInkedRow(shot) < shot.GetWidth() * 9 / 10;
        },
        kWidgetTimeoutMs));
}

TEST_F(HyperlinkLabelTest, ColoursTakeEffectAtTheNextStateChange) {
    // New colours apply only at the next state change; the current foreground stays as it was.
    label->SetLinkColour(*wxRED);
    label->SetVisitedColour(*wxGREEN);
    EXPECT_EQ(label->GetForegroundColour(), kLinkColour);
    label->SetVisitedState(true);
    EXPECT_EQ(label->GetForegroundColour(), *wxGREEN);
    label->SetVisitedState(false);
    EXPECT_EQ(label->GetForegroundColour(), *wxRED);
}

// Real pointer moves through the X server: GTK delivers them to the
// self-drawn label, which a native one would never see.
TEST_F(HyperlinkLabelTest, PointerOverTheLinkShowsTheHandCursor) {
    wxUIActionSimulator pointer;
    ASSERT_TRUE(pointer.MouseMove(label->GetScreenRect().GetPosition() + wxPoint(3, 3)));
    EXPECT_TRUE(PumpUntil([this] { return label->GetCursor().IsOk(); }, kWidgetTimeoutMs));
    // A point inside the frame but away from the label at (40, 40), so the pointer leaves the
    // label.
    ASSERT_TRUE(pointer.MouseMove(owner->GetScreenRect().GetPosition() + wxPoint(10, 10)));
    EXPECT_TRUE(PumpUntil([this] { return !label->GetCursor().IsOk(); }, kWidgetTimeoutMs));
}

TEST_F(HyperlinkLabelTest, OtherMouseEventsChangeNothingAndGoOn) {
    // None of these events may open the link, whose failure would show message boxes.
    FailOnAnyDialog noDialogs;
    // Synthetic enter and leave events set and clear the cursor just as real ones do.
    EXPECT_TRUE(Send(wxEVT_ENTER_WINDOW));
    EXPECT_TRUE(label->GetCursor().IsOk());
    EXPECT_TRUE(Send(wxEVT_LEAVE_WINDOW));
    EXPECT_FALSE(label->GetCursor().IsOk());
    // Left and right releases are left out because they act on the link.
    for (wxEventType type :
         {wxEVT_LEFT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_RIGHT_DOWN, wxEVT_MOTION,
          wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DCLICK}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(Send(type));
        EXPECT_EQ(label->GetForegroundColour(), kLinkColour);
        EXPECT_FALSE(label->GetCursor().IsOk());
    }
}

TEST_F(HyperlinkLabelTest, CopyPutsTheTargetOnTheClipboard) {
    struct Case {
        const char* text;
        const char* url;
        const char* target;
    };
    // With an empty target, the label's text is what gets copied, and the tooltip is empty.
    for (const Case& c : {Case{"Kestrix home page", kAddress, kAddress},
                          Case{"http://label.example/", "", "http://label.example/"}}) {
        SCOPED_TRACE(c.text);
        Build(c.text, c.url);
        EXPECT_EQ(label->GetLabel(), c.text);
        EXPECT_EQ(label->GetToolTipText(), c.url);
        // Sets a known value so that a copy that writes nothing is noticed.
        SetClipboardText("before");
        wxCommandEvent copy(wxEVT_MENU, HyperlinkLabel::kCopyId);
        // ProcessEvent returning true and the event not being skipped mean the Copy command was
        // handled here.
        EXPECT_TRUE(label->GetEventHandler()->ProcessEvent(copy));
        EXPECT_FALSE(copy.GetSkipped());
        EXPECT_EQ(ClipboardText(), c.target);
    }
}

TEST_F(HyperlinkLabelTest, RightReleaseOffersCopyInAPopupMenu) {
    Build("Kestrix home page", kAddress);
    SetClipboardText("before");
    // What a user types into each menu once it is up: first dismiss it,
    // then choose its item.
    AnswerMenus({{WXK_ESCAPE}, {WXK_DOWN, WXK_RETURN}}, [](const wxMenu* menu) {
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetTitle(), "");
        EXPECT_EQ(menu->GetStyle(), wxMENU_TEAROFF);
        ASSERT_EQ(menu->GetMenuItemCount(), 1u);
        const wxMenuItem* item = menu->FindItemByPosition(0);
        EXPECT_EQ(item->GetId(), HyperlinkLabel::kCopyId);
        EXPECT_EQ(item->GetItemLabel(), "Copy");
        EXPECT_EQ(item->GetHelp(), "");
        EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
        EXPECT_FALSE(item->IsSubMenu());
    });

    // Send returns only after the popup closes; the queued Escape dismisses it without choosing
    // Copy, so the clipboard keeps its old text.
    EXPECT_TRUE(Send(wxEVT_RIGHT_UP)) << "the menu is up until dismissed, then the event goes on";
    EXPECT_EQ(menus, 1u);
    EXPECT_EQ(ClipboardText(), "before");

    wxUIActionSimulator pointer;
    // A real right click needs the pointer over the label; waiting for the cursor confirms the
    // enter event arrived.
    ASSERT_TRUE(pointer.MouseMove(label->GetScreenRect().GetPosition() + wxPoint(3, 3)));
    ASSERT_TRUE(PumpUntil([this] { return label->GetCursor().IsOk(); }, kWidgetTimeoutMs));
    ASSERT_TRUE(pointer.MouseClick(wxMOUSE_BTN_RIGHT));
    // Down highlights the single Copy item and Return chooses it.
    EXPECT_TRUE(PumpUntil([] { return ClipboardText() == kAddress; }, kWidgetTimeoutMs));
    EXPECT_EQ(menus, 2u);
    // Copying must not mark the link visited.
    EXPECT_EQ(label->GetForegroundColour(), kLinkColour);
}

TEST_F(HyperlinkLabelTest, OtherKeysAndModifiedKeysGoOn) {
    FailOnAnyDialog noDialogs;
    // Any menu would be answered with Escape but still counted, so menus staying 0 shows that none
    // opened.
    AnswerMenus({});
    struct Case {
        int key;
        int modifiers;
    };
    // Unmodified Return and Space, the plain menu key and Shift+F10 are absent, since those act on
    // the link.
    for (const Case& c :
         {Case{WXK_TAB, wxMOD_NONE}, Case{WXK_TAB, wxMOD_SHIFT}, Case{'A', wxMOD_NONE},
          Case{WXK_ESCAPE, wxMOD_NONE}, Case{WXK_RETURN, wxMOD_CONTROL},
          Case{WXK_RETURN, wxMOD_ALT}, Case{WXK_SPACE, wxMOD_SHIFT}, Case{WXK_F10, wxMOD_NONE},
          Case{WXK_F10, wxMOD_CONTROL | wxMOD_SHIFT}, Case{WXK_MENU, wxMOD_ALT}}) {
        SCOPED_TRACE(testing::Message() << c.key << " with " << c.modifiers);
        EXPECT_TRUE(Press(c.key, c.modifiers));
        EXPECT_EQ(label->GetForegroundColour(), kLinkColour);
    }
    EXPECT_EQ(menus, 0u);
}

// Real keys through the X server to the focused label: the menu key shows
// the menu, Shift+F10 shows it again and its Copy is chosen.
TEST_F(HyperlinkLabelTest, MenuKeyAndShiftF10OfferCopy) {
    SetClipboardText("before");
    AnswerMenus({{WXK_ESCAPE}, {WXK_DOWN, WXK_RETURN}});
    wxUIActionSimulator keyboard;
    // Without a window manager, the keyboard goes to the window under the
    // pointer.
    ASSERT_TRUE(keyboard.MouseMove(owner->GetScreenRect().GetPosition() + wxPoint(10, 10)));
    // Focus is needed because the keys below go to the focused window.
    label->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return label->HasFocus(); }, kWidgetTimeoutMs));

    ASSERT_TRUE(keyboard.Char(WXK_MENU));
    ASSERT_TRUE(PumpUntil([this] { return menus == 1; }, kWidgetTimeoutMs));
    // Runs events for 100 ms, so a copy from the first menu, had it happened, would reach the
    // clipboard before the check.
    Pump(100);
    EXPECT_EQ(ClipboardText(), "before");

    ASSERT_TRUE(keyboard.Char(WXK_F10, wxMOD_SHIFT));
    EXPECT_TRUE(PumpUntil([] { return ClipboardText() == kAddress; }, kWidgetTimeoutMs));
    EXPECT_EQ(menus, 2u);
    EXPECT_EQ(label->GetForegroundColour(), kLinkColour);
}

// A dotted frame in the text's colour while the label has the focus.
TEST_F(HyperlinkLabelTest, FocusIsVisible) {
    // A second focusable control in the same panel, so focus can leave the label; it is deleted
    // with the frame.
    auto* other = new wxButton(label->GetParent(), wxID_ANY, "Other", wxPoint(40, 90));
    // Counts link-coloured pixels in the label's top row only, where the focus frame is drawn and
    // the text is not.
    const auto topRowInk = [this] {
        const wxImage shot = ScreenShot(label);
        return CountPixels(shot.GetSubImage(wxRect(0, 0, shot.GetWidth(), 1)), kLinkColour);
    };
    other->SetFocus();
    // Waits until no frame is shown, so the frame seen later comes from the focus change.
    ASSERT_TRUE(PumpUntil([&] { return other->HasFocus() && topRowInk() == 0; }, kWidgetTimeoutMs));
    label->SetFocus();
    EXPECT_TRUE(PumpUntil([&] { return label->HasFocus() && topRowInk() > 0; }, kWidgetTimeoutMs));
    other->SetFocus();
    EXPECT_TRUE(PumpUntil([&] { return topRowInk() == 0; }, kWidgetTimeoutMs));
}

TEST(HyperlinkLabelCommand, RemovesFileSchemeOnlyForPlainHttpAddresses) {
    struct Case {
        const char* url;
        const char* openCommand;
        const char* command;
    };
    const Case cases[] = {
        {"http://kestrix.example/", "browser file://http://kestrix.example/",
         "browser http://kestrix.example/"},
        {"http://a/", "b file://x file://y --from=file://", "b x y --from="},
        {"http://", "browser file://http://", "browser http://"},
        {"http://kestrix.example/", "browser http://kestrix.example/",
         "browser http://kestrix.example/"},
        {"HTTP://KESTRIX.EXAMPLE/", "browser file://HTTP://KESTRIX.EXAMPLE/",
         "browser file://HTTP://KESTRIX.EXAMPLE/"},
        {"Http://kestrix.example/", "browser file://x", "browser file://x"},
        {"https://kestrix.example/", "browser file://https://kestrix.example/",
         "browser file://https://kestrix.example/"},
        {"http:/", "browser file://http:/", "browser file://http:/"},
        {"", "browser file://", "browser file://"},
        {" http://kestrix.example/", "browser file://x", "browser file://x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HyperlinkLabel::BrowserCommand(c.url, c.openCommand), c.command) << c.url;
    }
}

// Makes a folder of the test's own and removes it with everything in it.
class TempFolder {
public:
    // mkdtemp replaces the XXXXXX in the buffer and creates the folder; on failure m_path stays
    // empty, which BrowserLaunchTest::SetUp asserts against.
    TempFolder() {
        wxString pattern = wxFileName::GetTempDir() + "/kestrix-widgets-XXXXXX";
        // A writable buffer in the file-name encoding, which mkdtemp fills in place.
        wxCharBuffer buffer = pattern.fn_str();
        if (mkdtemp(buffer.data()) != nullptr) {
            m_path = wxString(buffer.data(), wxConvFile);
        }
    }
    ~TempFolder() {
        if (!m_path.empty()) {
            // Removes the folder with everything the test wrote into it.
            wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
        }
    }
    const wxString& Path() const { return m_path; }

private:
    wxString m_path;
};

// Sets an environment variable for as long as it lives.
class ScopedEnv {
public:
    // m_old is declared before m_had, so it is constructed before wxGetEnv writes the old value
    // into it.
    ScopedEnv(const wxString& name, const wxString& value)
        : m_name(name), m_had(wxGetEnv(name, &m_old)) {
        wxSetEnv(name, value);
    }
    ~ScopedEnv() {
        // Puts back the earlier value, or removes the variable if it did not exist before.
        if (m_had) {
            wxSetEnv(m_name, m_old);
        } else {
            wxUnsetEnv(m_name);
        }
    }

private:
    wxString m_name;
    wxString m_old;
    bool m_had;
};

bool WriteFile(const wxString& path, const wxString& text) {
    wxFFile file(path, "w");
    // Mode "w" truncates the file; true only when it opened and the whole text was written.
    return file.IsOpened() && file.Write(text);
}

// An empty string when the file cannot be opened.
wxString ReadFile(const wxString& path) {
    wxString text;
    wxFFile file(path);
    if (file.IsOpened()) {
        file.ReadAll(&text);
    }
    return text;
}

// The HTML handler of the desktop, as wx finds it: XDG .desktop files under
// XDG_DATA_HOME and XDG_DATA_DIRS for the MIME types that the system's
// shared MIME database gives to the extensions.
class BrowserLaunchTest : public HyperlinkLabelTest {
protected:
    // The base SetUp builds the label first, then the folders are made.
    void SetUp() override {
        HyperlinkLabelTest::SetUp();
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_TRUE(
            wxFileName::Mkdir(DataDir() + "/applications", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxFileName::Mkdir(BinDir()));
        wxString path;
        wxGetEnv("PATH", &path);
        // The bin folder goes first on PATH so the recording script is found by its bare name.
        searchPath = std::make_unique<ScopedEnv>("PATH", BinDir() + ":" + path);
    }

    void TearDown() override {
        // PATH is restored before the frame is torn down.
        searchPath.reset();
        HyperlinkLabelTest::TearDown();
    }

    wxString DataDir() const { return folder.Path() + "/data"; }
    wxString BinDir() const { return folder.Path() + "/bin"; }
    // The file the recording script writes its arguments to.
    wxString Recorded() const { return BinDir() + "/kestrix-test-browser.args"; }

    // A handler for text/html whose program writes its arguments to a file.
    // wx lowercases whole .desktop files, so the program is named by a
    // lowercase name found on PATH rather than by the folder's path.
    void InstallRecordingBrowser() {
        const wxString program = BinDir() + "/kestrix-test-browser";
        // The script writes each argument on its own line to a temporary file and then renames it,
        // so when the record file exists it is complete.
        ASSERT_TRUE(WriteFile(program,
                              "#!/bin/sh\n"
                              "printf '%s\\n' \"$@\" >\"$0.args.new\" && mv \"$0.args.new\" "
                              "\"$0.args\"\n"));
        // Mode 0755 makes the script executable.
        ASSERT_EQ(chmod(program.fn_str(), 0755), 0);
        ASSERT_TRUE(WriteFile(DataDir() + "/applications/kestrix-test-browser.desktop",
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Kestrix test browser\n"
                              "Exec=kestrix-test-browser file://%u\n"
                              "MimeType=text/html;\n"));
    }

    // wx reads the MIME tables once per process; read them again from the
    // test's folder only, or leave them empty so that no type is known.
    void LoadHandlers(bool withTypes) {
        // The variables hold only for this call, during which wx rereads its tables.
        ScopedEnv home("XDG_DATA_HOME", DataDir());
        ScopedEnv dirs("XDG_DATA_DIRS", DataDir());
        // The looked-up type is not kept; deleting a null result does nothing.
        delete wxTheMimeTypesManager->GetFileTypeFromExtension("html");
        wxTheMimeTypesManager->ClearData();
        if (withTypes) {
            // Without Initialize, the tables stay empty and no extension has a type.
            wxTheMimeTypesManager->Initialize();
        }
    }

    // wx takes the types of extensions from the shared MIME database at a
    // fixed place, whatever XDG_DATA_DIRS says.
    static bool HtmlHasAType() {
        // The unique_ptr owns and frees the looked-up type.
        const std::unique_ptr<wxFileType> type(
            wxTheMimeTypesManager->GetFileTypeFromExtension("html"));
        return type != nullptr;
    }

    TempFolder folder;
    std::unique_ptr<ScopedEnv> searchPath;
};

TEST_F(BrowserLaunchTest, LeftReleaseStartsTheHandlerAndMarksTheLinkVisited) {
    InstallRecordingBrowser();
    LoadHandlers(true);
    ASSERT_TRUE(HtmlHasAType()) << "needs /usr/share/mime/globs";
    struct Case {
        const char* url;
        const char* arguments;
    };
    for (const Case& c : {Case{kAddress, "http://kestrix.example/\n"},
                          Case{"https://kestrix.example/", "file://https://kestrix.example/\n"}}) {
        SCOPED_TRACE(c.url);
        Build("Kestrix home page", c.url);
        // Removes the record of an earlier launch so the wait below sees only this one.
        if (wxFileExists(Recorded())) {
            ASSERT_TRUE(wxRemoveFile(Recorded()));
        }
        {
            FailOnAnyDialog noDialogs;
            // A left release that opens the link still lets the event go on.
            EXPECT_TRUE(Send(wxEVT_LEFT_UP));
        }
        // The link turns visited as soon as the launch has started, before the script has run.
        EXPECT_EQ(label->GetForegroundColour(), kVisitedColour);
        ASSERT_TRUE(PumpUntil([this] { return wxFileExists(Recorded()); }, kWidgetTimeoutMs));
        EXPECT_EQ(ReadFile(Recorded()), c.arguments);
    }
}

TEST_F(BrowserLaunchTest, WithoutAFileTypeBothBoxesShowAndTheLinkStaysUnvisited) {
    LoadHandlers(false);
    ASSERT_FALSE(HtmlHasAType());
    bool skipped = false;
    // Both boxes must appear in this order with exactly this text, caption and style; each is
    // answered with OK.
    wxTEST_DIALOG(skipped = Send(wxEVT_LEFT_UP),
                  ExpectMessageBox("Impossible to determine the file type for extension html",
                                   "Message", wxOK | wxCENTRE | wxICON_NONE),
                  ExpectMessageBox(kLoadError, "Hyperlink Error", wxOK | wxICON_HAND | wxCENTRE));
    // The left release goes on even when opening fails.
    EXPECT_TRUE(skipped);
    EXPECT_EQ(label->GetForegroundColour(), kLinkColour);
}

// Types are known but no .desktop entry is installed, so html has no open command.
TEST_F(BrowserLaunchTest, WithoutAnOpenCommandOnlyTheErrorBoxShows) {
    LoadHandlers(true);
    ASSERT_TRUE(HtmlHasAType()) << "needs /usr/share/mime/globs";
    wxTEST_DIALOG(Send(wxEVT_LEFT_UP),
                  ExpectMessageBox(kLoadError, "Hyperlink Error", wxOK | wxICON_HAND | wxCENTRE));
    EXPECT_EQ(label->GetForegroundColour(), kLinkColour);

    // A failed launch leaves a visited link visited.
    label->SetVisitedState(true);
    wxTEST_DIALOG(Send(wxEVT_LEFT_UP),
                  ExpectMessageBox(kLoadError, "Hyperlink Error", wxOK | wxICON_HAND | wxCENTRE));
    EXPECT_EQ(label->GetForegroundColour(), kVisitedColour);
}

TEST_F(BrowserLaunchTest, EnterAndSpaceOpenTheLinkAsALeftReleaseDoes) {
    InstallRecordingBrowser();
    LoadHandlers(true);
    ASSERT_TRUE(HtmlHasAType()) << "needs /usr/share/mime/globs";
    for (int key : {WXK_RETURN, WXK_NUMPAD_ENTER, WXK_SPACE}) {
        SCOPED_TRACE(key);
        Build("Kestrix home page", kAddress);
        if (wxFileExists(Recorded())) {
            ASSERT_TRUE(wxRemoveFile(Recorded()));
        }
        {
            FailOnAnyDialog noDialogs;
            // Unlike a left release, these keys end at the label.
            EXPECT_FALSE(Press(key)) << "the key ends at the link";
        }
        EXPECT_EQ(label->GetForegroundColour(), kVisitedColour);
        ASSERT_TRUE(PumpUntil([this] { return wxFileExists(Recorded()); }, kWidgetTimeoutMs));
        EXPECT_EQ(ReadFile(Recorded()), "http://kestrix.example/\n");
    }
}

TEST_F(BrowserLaunchTest, KeysThatFailToOpenShowTheBoxesOfAClick) {
    LoadHandlers(false);
    ASSERT_FALSE(HtmlHasAType());
    wxTEST_DIALOG(Press(WXK_RETURN),
                  ExpectMessageBox("Impossible to determine the file type for extension html",
                                   "Message", wxOK | wxCENTRE | wxICON_NONE),
                  ExpectMessageBox(kLoadError, "Hyperlink Error", wxOK | wxICON_HAND | wxCENTRE));
    EXPECT_EQ(label->GetForegroundColour(), kLinkColour);

    // Reloads with types but still without a handler, so only the error box follows.
    LoadHandlers(true);
    ASSERT_TRUE(HtmlHasAType()) << "needs /usr/share/mime/globs";
    wxTEST_DIALOG(Press(WXK_SPACE),
                  ExpectMessageBox(kLoadError, "Hyperlink Error", wxOK | wxICON_HAND | wxCENTRE));
    EXPECT_EQ(label->GetForegroundColour(), kLinkColour);
}

}  // namespace
